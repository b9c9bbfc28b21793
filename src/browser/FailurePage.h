#pragma once
// The page shown in place of a page that could not be loaded: in the user's language, naming the
// address, with a button to try again.

#include <QString>

namespace ov {

enum class LoadFailure { NoServer, NoConnection, Certificate, Other };

// The heading that says what failed.
QString LoadFailureText(LoadFailure failure);

// A whole HTML document; `detail` is the engine's own words, shown small.
QString LoadFailurePage(const QString &url, LoadFailure failure, const QString &detail);

} // namespace ov
