#pragma once
// The banner at the top of a home screen: the shop's logo (or a shop-front tile) and its name in
// white on a teal gradient. With neither a name nor a logo file it draws nothing and takes no room.

#include <QWidget>

class DashboardHeaderBanner : public QWidget {
    Q_OBJECT
public:
    DashboardHeaderBanner(QString name, QString logoPath, QWidget* parent = nullptr);

    // The logo counts when its trimmed path is not empty and a file exists there now.
    bool hasLogo() const;
    bool drawsAnything() const;
    QString name() const { return name_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Up to two lines of the name, the second ended with an ellipsis when longer.
    QStringList nameLines(int width) const;

    QString name_;
    QString logoPath_;
};
