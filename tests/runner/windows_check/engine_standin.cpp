// The engine for the Windows cross-compile check: it links the Windows program without Qt. Its
// controller never starts an engine, so the program it links ends with exit code 1 at once.

#include "engine.h"

namespace runner {

namespace {

class NoEngineViewController final : public EngineViewController {
public:
    Engine* engine() override { return nullptr; }
    EngineView* view() override { return nullptr; }
    std::optional<std::intptr_t> handleTopLevelWindowMessage(void*, unsigned, std::uintptr_t, std::intptr_t) override {
        return std::nullopt;
    }
    void forceRedraw() override {}
};

}  // namespace

std::unique_ptr<EngineViewController> createEngineViewController(int, int, const EngineProject&) {
    return std::make_unique<NoEngineViewController>();
}

unsigned engineMonitorDpi(void*) {
    return 96;
}

void engineResyncOutputStreams() {}

}  // namespace runner
