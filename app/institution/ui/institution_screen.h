#pragma once
// One tab of the institution module: the owner's and the supervisor's institution body. Every tab of
// the module's frame works on the one InstitutionState of that frame (the five lists and the
// profile), so what one tab changes is what the others show and save.
//
// While the first load runs the tab shows a spinner; when it failed, an error view with a retry.
// Then "home" is the institution's home with its figures; any other key shows, to the roles its
// registry entry lets open it (institutionScreenAllowed), what the key's screen builder makes, or the
// placeholder of a screen still to come; to anyone else the restricted panel. A failed save of the
// lists shows "save_failed_retry" with a retry.

#include "institution/core/inst_dashboard.h"
#include "modules/module_registry.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace kavlo::institution {

class InstitutionScreen;
class InstitutionState;
struct InstDashboardInputs;

struct InstitutionScreenInputs {
    // What a module tab shows once the lists are loaded; none: the placeholder of a screen to come.
    using Body = std::function<QWidget*(InstitutionScreen& root)>;

    InstitutionState* state = nullptr;
    const modules::ModuleServices* services = nullptr;
    QString section;
    modules::ModuleRequest request;
    QWidget* tabContext = nullptr;
    modules::ModuleHost* host = nullptr;
    Body body;
};

class InstitutionScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstitutionScreen(InstitutionScreenInputs inputs, QWidget* parent = nullptr);
    ~InstitutionScreen() override;

    QString key() const { return inputs_.request.id; }
    InstitutionState* state() const;
    const modules::ModuleServices& services() const { return *inputs_.services; }
    // The frame that opens the other modules' tabs (none in a frame built alone).
    modules::ModuleHost* host() const { return inputs_.host; }
    QString language() const;
    QString currency() const;
    // Shown, with no page, dialog or panel open over it.
    bool isOnTop() const;
    // The part shown now (spinner, error view, home or module screen).
    QWidget* body() const { return body_; }
    // The module screen for the viewer: the restricted panel when the role table does not let them
    // open it, else the body handed in, else the placeholder.
    QWidget* moduleScreen();

private:
    void tellFiguresShown();
    void rebuild();
    QWidget* makeBody();
    QWidget* home();
    InstDashboardInputs homeInputs();
    bool isOwner() const;
    // The home's figures follow the lists in place, worked out on a worker; the home is built again
    // only for a new name or logo.
    void followLists();
    QCoro::Task<> refigure();
    void onSaveFailed();

    InstitutionScreenInputs inputs_;
    QPointer<InstitutionState> state_;
    QStackedLayout* stack_;
    QPointer<QWidget> body_;
    bool figuresTold_ = false;  // the home's figures logged as shown once
    std::optional<InstDashboardFigures> figures_;  // the owner's last figures
    bool figuring_ = false;
    bool figureAgain_ = false;
    int onTopCheck_ = 0;
};

// The frame's one InstitutionState, made at the first tab (null without the program's services).
InstitutionState* institutionStateFor(const modules::ModuleRootContext& context);

}  // namespace kavlo::institution
