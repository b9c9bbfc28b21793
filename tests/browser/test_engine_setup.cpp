// What the engine is told before the application object exists.

#include "browser/EngineSetup.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <optional>

#include <unistd.h>

namespace {

// Sets the variables for one case and puts the previous values back afterwards.
class Environment {
public:
    // Saves and unsets all three variables in kNames first, so a case sees only the values it
    // gives, whatever the outer environment held.
    explicit Environment(const std::map<const char *, const char *> &values)
    {
        for (const char *name : kNames) {
            // Checking IsSet separately keeps a variable set to an empty value apart from one that
            // was not set, so each is restored as it was.
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
            qunsetenv(name);
        }
        for (const auto &[name, value] : values)
            qputenv(name, value);
    }
    ~Environment()
    {
        // Undoes both the case's values and whatever PrepareBrowserEngine wrote: names that were
        // set get their old value back, and the rest are unset again.
        for (const auto &[name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    static constexpr const char *kNames[] = {"QTWEBENGINE_CHROMIUM_FLAGS", "QT_QUICK_BACKEND", "QT_XCB_GL_INTEGRATION"};

private:
    std::map<const char *, std::optional<QByteArray>> saved_;
};

TEST(PrepareBrowserEngine, WithoutTheGpuPagesReachTheScreenWithoutOpenGlUnlessTheUserChoseOtherwise)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cases assume root, for whom the GPU is always switched off";
    struct Case {
        std::map<const char *, const char *> given;
        QByteArray backend, integration;
    };
    const std::vector<Case> cases = {
        {{}, "software", "none"},
        {{{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}}, "software", "none"},
        {{{"QT_QUICK_BACKEND", "opengl"}}, "opengl", "none"},
        {{{"QT_XCB_GL_INTEGRATION", "xcb_egl"}}, "software", "xcb_egl"},
    };
    for (const Case &c : cases) {
        // Scoped to one iteration, so each case's variables are put back before the next case sets
        // its own.
        Environment env(c.given);
        ov::PrepareBrowserEngine();
        // Checked with contains, so other switches in the flags and their order do not matter, and
        // a --disable-gpu the user already gave counts too.
        EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"));
        EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"));
        EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), c.backend);
        EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), c.integration);
    }
}

} // namespace
