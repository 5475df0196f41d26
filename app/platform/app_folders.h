#pragma once

#include <QString>

// Where the program keeps its files: the support folder (databases, preferences), the user's
// documents folder (exports, saved documents) and a temporary folder.
class AppFolders {
public:
    virtual ~AppFolders() = default;
    virtual QString support() const = 0;
    virtual QString documents() const = 0;
    virtual QString temp() const = 0;
};

// The system's folders (QStandardPaths), made on first use.
class QtAppFolders final : public AppFolders {
public:
    QString support() const override;
    QString documents() const override;
    QString temp() const override;
};

// Three folders under one root: tests and portable runs.
class FixedAppFolders final : public AppFolders {
public:
    explicit FixedAppFolders(QString root);
    QString support() const override;
    QString documents() const override;
    QString temp() const override;

private:
    QString root_;
};
