#pragma once
// The institution module's books while the module is shown: its five lists (employees, expenses,
// contracts, banks and assets, institution database) and the organisation profile. One state per
// module frame; every tab of the institution works on the same list objects, so a change made in
// one tab is what the dashboard and the next save of another see.
//
// The lists are read afresh (books::Books::read, on workers) and kept here, outside the books'
// repositories, each carrying its merge base: a screen edits one in place and calls `refresh`,
// which redraws and saves every list changed since its last save, each in a change of its own
// (numbered "EMP", "EXP", "CTR", "BA", "AST" at its commit); a list that still holds what is stored
// is not written again (a pay writes the employees, not the 20,000 expenses). Saves run one after
// another and are awaited; a list whose save failed keeps its rows for the next save (`saveFailed`
// names it) and is written again by it, the others are saved all the same.
//
// A pull that wrote one of the five lists reloads them, every 500 ms asked again until a root of
// the module is on top (no page, dialog or panel over it); the reload refills the same list objects,
// so open tabs see it, and leaves a list whose save failed as it is until it is saved.

#include "books/books.h"
#include "institution/core/inst_dashboard.h"
#include "books/storage_keys.h"
#include "storage/record_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>

class AppState;

namespace kavlo::institution {

class InstitutionState : public QObject {
    Q_OBJECT
public:
    // The five lists, in their save order.
    static const std::array<books::StorageKey, 5>& listKeys();

    struct Options {
        AppState* appState = nullptr;  // the supervisor's cash-box grant follows the staff accounts
        int reloadEveryMs = 500;       // how often a waiting reload asks whether the module is on top
    };
    InstitutionState(books::Books& books, Options options, QObject* parent = nullptr);
    ~InstitutionState() override;

    books::Books& books() const { return books_; }

    // ---- The lists and the profile (empty until loaded) -----------------------------------------
    RecordList& list(books::StorageKey key);
    RecordList& employees() { return list(books::keys::instEmployees); }
    RecordList& expenses() { return list(books::keys::instExpenses); }
    RecordList& contracts() { return list(books::keys::contracts); }
    RecordList& banks() { return list(books::keys::banks); }
    RecordList& assets() { return list(books::keys::assets); }
    const TextMap& profile() const { return profile_; }

    // ---- Load -----------------------------------------------------------------------------------
    bool loading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    // Reads the five lists and the profile; the employees and the expenses of an older version's
    // main database are moved in when the institution's own list is empty. False when a read failed
    // (nothing changed then).
    QCoro::Task<bool> loadAll();
    // The first load, unless it ran or runs.
    void start();

    // ---- Saving ---------------------------------------------------------------------------------
    // A screen changed a list in place: save the lists changed (the write on a worker) and redraw.
    void refresh();
    // Saves every list changed since its last save and every list whose save failed, one change
    // each, in order; answers the keys whose save failed. A second call while one runs is run after
    // it.
    QCoro::Task<QStringList> saveAll();
    // The lists whose last save failed (kept for the next).
    const QSet<QString>& unsaved() const { return unsaved_; }
    // A save runs: its writer numbers and merges the lists in place, away from the window, until
    // it ends; nothing else should read them meanwhile.
    bool saving() const { return saving_; }

    // ---- The home's figures -----------------------------------------------------------------------
    // Counts the changes of the lists told through `changed` (every edit, save and reload).
    quint64 listsVersion() const { return listsVersion_; }
    // The home's figures as last worked out from the lists at `version`, kept for the next home page
    // of the module: a home tab built again shows them at once.
    void keepHomeFigures(quint64 version, InstDashboardFigures figures);
    // Those figures while the lists have not changed since and they still hold at `now`
    // (InstDashboardFigures::holdsUntil); else none.
    const InstDashboardFigures* homeFigures(const QDateTime& now) const;

    // ---- Changes made elsewhere -------------------------------------------------------------------
    // Each shown root registers whether it is on top.
    int addOnTopCheck(std::function<bool()> check);
    void removeOnTopCheck(int id);
    bool onTop() const;
    // A reload waits for the module to be on top.
    bool reloadWaiting() const { return reloadTimer_.isActive(); }
    // One tick of the waiting reload: reloads when the module is on top, else waits for the next.
    void reloadTick();

signals:
    void changed();
    void loadStateChanged();
    // The saves of these lists failed; their rows are kept for the next save.
    void saveFailed(const QStringList& keys);

private:
    void onBooksChanged(const QStringList& keys);
    QCoro::Task<> runSaves();
    QCoro::Task<> runLoad();
    QCoro::Task<> readNumbersAhead();

    books::Books& books_;
    Options options_;
    // Shared: a save on its way holds the list it writes, since the write re-bases it when it ends,
    // which may be after the module's frame (and this state) closed.
    std::map<std::string, std::shared_ptr<RecordList>> lists_;
    TextMap profile_;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool loadRunning_ = false;
    bool started_ = false;
    bool saving_ = false;
    bool saveAgain_ = false;
    quint64 savesStarted_ = 0;
    QSet<QString> unsaved_;
    QTimer reloadTimer_;
    quint64 listsVersion_ = 0;
    struct HomeFigures {
        quint64 version = 0;
        InstDashboardFigures figures;
    };
    std::optional<HomeFigures> homeFigures_;
    int nextCheck_ = 1;
    std::map<int, std::function<bool()>> onTopChecks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kavlo::institution
