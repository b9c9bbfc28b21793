#pragma once
// A window for the update chain that asks nothing of anyone: every call does nothing. Tests derive from
// it to watch the one call they care about.

#include "online/UpdateChain.h"

namespace ovtest {

class QuietShell : public ov::IChainShell {
public:
    explicit QuietShell(const QString &appDir) : options_(appDir, "") {}
    ov::TGlobalOption &Options() override { return options_; }
    void LoadFriendLinks() override {}
    void ReloadDirLists() override {}
    void StartCountRefresh() override {}
    void StopCountRefresh() override {}
    bool CountRefreshRunning() override { return false; }
    bool StartUpdater() override { return false; }
    void ShutDownAndQuit() override {}
    void ShowStatus(const QString &) override {}

private:
    ov::TGlobalOption options_;
};

} // namespace ovtest
