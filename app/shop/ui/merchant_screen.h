#pragma once
// One tab of the shop module: the owner's and the supervisor's shop body. Every tab of the section
// works on the one MerchantShopState of its frame (the shared lists), so a sale made in one tab is
// in the dashboard of another at once.
//
// While the first load runs the tab shows a spinner; when it failed, an error view with a retry.
// Then "home" is the desktop dashboard above 900 pixels of width and the mobile dashboard at 900 or
// less; any other key shows what the key's root builder handed in (`Inputs::body`: the shop's own
// screens from shop_module.cpp, the others from the modules that registered them inside the shop's
// root), or the placeholder of a screen still to come, only to the roles its registry entry lets
// open it. A failed save of the shared lists shows "save_failed_retry" with a retry.

#include "modules/module_registry.h"
#include "shop/core/dashboard_figures.h"
#include "ui/redraw_when_shown.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace kavlo::shop {

class MerchantScreen;
class MerchantShopState;

struct MerchantScreenInputs {
    // What a module tab shows once the shop's lists are loaded; none: the placeholder of a screen
    // still to come. The home tab draws the dashboards itself.
    using Body = std::function<QWidget*(MerchantScreen& root)>;

    MerchantShopState* shop = nullptr;
    // The frame's services, the program's among them (the shop's root is built only with them).
    const modules::ModuleServices* services = nullptr;
    QString section;
    modules::ModuleRequest request;  // its id is the module key
    QWidget* tabContext = nullptr;
    modules::ModuleHost* host = nullptr;
    Body body;
    // The body walks every sale (its lists, counts and searches): they are parsed on workers first.
    bool walksEverySale = false;
};

class MerchantScreen : public QWidget {
    Q_OBJECT
public:
    // The home tab's layouts switch at this width.
    static constexpr int kWideAbove = 900;

    explicit MerchantScreen(MerchantScreenInputs inputs, QWidget* parent = nullptr);
    ~MerchantScreen() override;

    QString key() const { return inputs_.request.id; }
    // Shown, with no page or panel open over it.
    bool isOnTop() const;
    // The part shown now (spinner, error view, dashboard or module screen).
    QWidget* body() const { return body_; }

    const MerchantScreenInputs& inputs() const { return inputs_; }
    // What the tab's screens are built over: the frame's services and the program's among them.
    const modules::ModuleServices& services() const { return *inputs_.services; }
    const modules::ProgramServices& program() const { return *inputs_.services->program; }
    MerchantShopState* shop() const;
    // The app state's language and currency ("ar" and none without an app state).
    QString language() const;
    QString currency() const;

    // The module screen of the tab for the current role: the restricted view when its entry does not
    // let the role open it, else the body handed in, else the placeholder.
    QWidget* moduleScreen();
    // Opens a module from a dashboard with the request its root is given (the product list on its
    // low-stock filter: {"inventory", lowStockOnly}). On the desktop through the frame's tabs; on
    // the mobile layout as a page over the dashboard, built by the module's root builder in the
    // registry.
    void openModule(const modules::ModuleRequest& request);
    // Shows `page` over this screen on its tab's own stack, with a way back (the lots of a product
    // from the product list). Without a stack the page is dropped and false is answered.
    bool pushPage(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* makeBody();
    // A spinner while the lists this screen shows are read.
    QWidget* waitView();
    QWidget* homeDesktop();
    QWidget* homeMobile();
    bool homeShowsCurrentFigures() const;
    // What the home shows of the app's state: the language, the currency, who is signed in and the
    // theme. The sync stamping its time changes none of it.
    QString homeStateLook() const;
    void onSaveFailed();

    MerchantScreenInputs inputs_;
    QPointer<MerchantShopState> shop_;
    QStackedLayout* stack_;
    QPointer<QWidget> body_;
    int onTopCheck_ = 0;
    bool builtWide_ = true;
    // The figures and the shop's name and logo the desktop home was last built with.
    std::optional<DashboardFigures> builtFigures_;
    QString builtLook_;
    QString builtStateLook_;
    // The home's figures go over every sale: a home out of sight (another tab, a page over it) is
    // rebuilt when it shows again, so a sale saved in the editor does not wait for them.
    kavlo::RedrawWhenShown homeRedraw_{this, [this] { rebuild(); }};
};

}  // namespace kavlo::shop
