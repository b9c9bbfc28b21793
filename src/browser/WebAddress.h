#pragma once
// Which addresses the browser pages may be sent to. Anything that arrives in a data file or from the
// server is untrusted: a script or local-file address there would run in, or read from, the open page.

#include <QString>

namespace ov {

// True when `address`, read the way the pages read it, is an http or https address with a host.
bool IsWebAddress(const QString &address);

// True when a typed address would run script in the open page; everything else a user types keeps
// the browser's own rules.
bool IsScriptAddress(const QString &typed);

} // namespace ov
