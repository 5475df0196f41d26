#pragma once
// The owner's navigation column at the start edge of the owner home: the logo with the collapse
// toggle, the document-number lookup, the section switcher and the selected section's modules,
// and a foot with the offline warning, the sync action and the switch-user action. It can
// collapse to a 68 px rail of icons (stored in "desktop_sidebar_collapsed"). A tap on a module
// writes its id into the section's selection value; the module root opens the tab and publishes
// the active module, which the sidebar highlights.

#include "models/app_module.h"
#include "models/user_role.h"
#include "widgets/switch_user_button.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class Preferences;
class QVBoxLayout;
class QScrollArea;
namespace kavlo::modules {
class ModuleRegistry;
}

// One visible section of the owner home ("merchant" or "institution").
struct SidebarSection {
    QString id;
    QString icon;  // "store" for the shop, "apartment" for the institution
    QString label;
};

// What the owner home hands the sidebar on every rebuild.
struct DesktopSidebarInputs {
    QList<SidebarSection> sections;
    int selectedIndex = 0;
    std::function<void(int position)> onSelectSection;
    QString language = QStringLiteral("ar");
    QColor syncColor;
    QString syncTooltip;
    std::function<void()> onSync;
    bool online = true;
    QString offlineText;
    // The home's own text lookup ("sync" ...).
    std::function<QString(const QString& key)> t;
    // Opens the document-number lookup dialog (context, language).
    std::function<void(QWidget* context, const QString& language)> openDocLookup;
    // The switch-user button's questions: whether staff accounts exist, and opening the switch.
    SwitchUserButton::HasAnyStaff hasAnyStaff;
    SwitchUserButton::OpenSwitchUser openSwitchUser;
};

// A row of the sidebar: module tiles, the lookup, sync and switch-user actions, the "More" tile.
class SidebarTile : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString icon;
        QString label;
        bool selected = false;
        bool collapsed = false;
        int startIndent = 0;  // extra inset at the start edge (expanded only)
        std::optional<QColor> dot;  // the sync status dot at the icon's end-bottom corner
        qreal iconAlpha = 0.78;  // of white, when not selected
        qreal hoverFill = 0.09;  // of white
        QString tooltip;  // empty: the label when collapsed
    };
    SidebarTile(Look look, std::function<void()> onTap, QWidget* parent = nullptr);
    const Look& look() const { return look_; }
    // A new look in place (the sync tile's dot and tooltip follow the sync without a new tile).
    void setLook(Look look);
    bool isHovered() const { return hovered_; }
    void tap();
    QSize sizeHint() const override { return {68, 40}; }


protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    static QString tipOf(const Look& look);

    Look look_;
    std::function<void()> onTap_;
    bool hovered_ = false;
};

class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    // The modules listed are `registry`'s.
    DesktopSidebar(const kavlo::modules::ModuleRegistry& registry, AppState& state, Preferences& preferences,
                   QWidget* parent = nullptr);

    void setInputs(DesktopSidebarInputs inputs);
    const DesktopSidebarInputs& inputs() const { return inputs_; }

    bool collapsed() const { return collapsed_; }
    // 236 expanded, 68 collapsed (the width the animation heads for).
    int targetWidth() const { return collapsed_ ? kCollapsedWidth : kExpandedWidth; }
    void toggleCollapsed();
    bool moreUnfolded() const { return moreUnfolded_; }

    // The module tiles shown now, by module id (the "More" group's debt-book tile included).
    QList<SidebarTile*> moduleTiles() const;
    SidebarTile* moduleTile(const QString& id) const;
    SidebarTile* moreTile() const { return moreTile_; }
    SidebarTile* syncTile() const { return syncTile_; }
    SidebarTile* docLookupTile() const { return docLookupTile_; }
    QWidget* offlineChip() const { return offlineChip_; }
    QWidget* switcher() const { return switcher_; }
    QList<QString> sectionHeadings() const { return headings_; }

    // The shop's sections for a role, from the registered modules: the owner gets Finance with
    // "audit_log" and "trash"; other roles keep "cashbox" only as a supervisor with the cash-box
    // grant.
    static NavSections merchantSectionsFor(const kavlo::modules::ModuleRegistry& registry, UserRole role,
                                           bool cashBoxGranted);
    // The institution's sections for a role: "banks" for the owner and a granted supervisor.
    static NavSections institutionSectionsFor(const kavlo::modules::ModuleRegistry& registry, UserRole role,
                                              bool cashBoxGranted, bool hasInventory, bool hasProjects);
    // The "More" tile is highlighted while folded and the debt book is the active module.
    static bool moreSelected(bool unfolded, const QString& activeModule) {
        return !unfolded && activeModule == QLatin1String("debt_book");
    }

    static constexpr int kExpandedWidth = 236;
    static constexpr int kCollapsedWidth = 68;
    static constexpr const char* kCollapsedKey = "desktop_sidebar_collapsed";

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Builds the column again when what it shows changed, else only follows the sync's look.
    void refresh();
    QString shownKey() const;
    std::optional<QColor> syncDot() const;
    void rebuild();
    void animateWidth();
    QWidget* header();
    QWidget* divider();
    QWidget* switcherWidget();
    void addModuleNav(QVBoxLayout* column);
    QWidget* switchUserAction();

    const kavlo::modules::ModuleRegistry& registry_;
    AppState& state_;
    Preferences& prefs_;
    DesktopSidebarInputs inputs_;
    bool collapsed_ = false;
    bool moreUnfolded_ = false;
    QVariantAnimation* widthAnimation_;
    QWidget* body_ = nullptr;
    QVBoxLayout* root_;
    QList<QPointer<SidebarTile>> moduleTiles_;
    QHash<QString, QString> tileIds_;  // tile object name -> module id
    QPointer<SidebarTile> moreTile_;
    QPointer<SidebarTile> syncTile_;
    QPointer<SidebarTile> docLookupTile_;
    QPointer<QWidget> offlineChip_;
    QPointer<QWidget> switcher_;
    QList<QString> headings_;
    int scrollValue_ = 0;
    QString builtKey_;
    QPointer<QScrollArea> scroll_;
};
