#include "widgets/picked_image_store.h"

#include "platform/app_folders.h"
#include "platform/file_dialogs.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

QString pickedImageExtension(const QString& sourcePath) {
    const QString name = QFileInfo(sourcePath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return QStringLiteral("jpg");
    const QString ext = name.mid(dot + 1).toLower();
    if (ext.isEmpty() || ext.size() > 5) return QStringLiteral("jpg");
    for (const QChar c : ext) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return QStringLiteral("jpg");
    }
    return ext;
}

namespace {

bool isInside(const QString& folderCanonical, const QString& fileCanonical) {
    if (folderCanonical.isEmpty() || fileCanonical.isEmpty()) return false;
    const QString root = folderCanonical.endsWith(u'/') ? folderCanonical : folderCanonical + u'/';
    return fileCanonical.startsWith(root);
}

}  // namespace

QString persistPickedImage(const AppFolders& folders, const Clock& clock, const QString& sourcePath,
                           const QString& prefix, const std::optional<QString>& replacedPath) {
    const QString documents = folders.documents();
    if (documents.isEmpty() || !QDir().mkpath(documents)) return sourcePath;
    const QString newPath = documents + u'/' + prefix + u'_' + QString::number(clock.now().msecs()) + u'.' +
                            pickedImageExtension(sourcePath);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) return sourcePath;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) return sourcePath;
    QSaveFile target(newPath);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) {
        return sourcePath;
    }

    if (replacedPath && !replacedPath->isEmpty() && *replacedPath != newPath) {
        const QFileInfo old(*replacedPath);
        const QString canonical = old.canonicalFilePath();  // empty when it does not exist
        if (!canonical.isEmpty() && QFileInfo(canonical).isFile() &&
            isInside(QFileInfo(documents).canonicalFilePath(), canonical) &&
            QFileInfo(canonical).fileName().startsWith(prefix + u'_')) {
            QFile::remove(canonical);
        }
    }
    return newPath;
}

std::optional<ReducedImage> reducePickedImage(const QString& sourcePath, int maxSide, int quality) {
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (image.width() > maxSide || image.height() > maxSide) {
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QString extension = pickedImageExtension(sourcePath);
    if (extension == QLatin1String("jpeg")) extension = QStringLiteral("jpg");
    if (!QImageWriter::supportedImageFormats().contains(extension.toLatin1())) extension = QStringLiteral("jpg");
    // JPEG has no transparency: a see-through image that cannot keep its format is stored as PNG.
    if (extension == QLatin1String("jpg") && image.hasAlphaChannel() && !pickedImageExtension(sourcePath).startsWith(u'j')) {
        extension = QStringLiteral("png");
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, extension.toLatin1().constData(), quality)) return std::nullopt;
    return ReducedImage{bytes, extension};
}

std::optional<QString> persistImageBytes(const AppFolders& folders, const Clock& clock, const QByteArray& bytes,
                                         const QString& extension, const QString& prefix) {
    const QString documents = folders.documents();
    if (documents.isEmpty() || !QDir().mkpath(documents)) return std::nullopt;
    const QString path = documents + u'/' + prefix + u'_' + QString::number(clock.now().msecs()) + u'.' + extension;
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) return std::nullopt;
    return path;
}

QCoro::Task<PickedImage> pickImageToKeep(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock, int maxSide,
                                         int quality, QString prefix) {
    PickedImage out;
    std::optional<QString> picked;
    try {
        FileDialogOptions options;
        options.filters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
        auto opened = dialogs.openFile(options);
        picked = co_await std::move(opened);
    } catch (const std::exception& e) {
        qCWarning(kavloUi).noquote() << "picking an image failed:" << e.what();
        co_return out;
    }
    if (!picked || picked->isEmpty()) co_return out;
    const std::optional<ReducedImage> reduced = reducePickedImage(*picked, maxSide, quality);
    if (!reduced) {
        out.error = PickedImageError::notImage;
        co_return out;
    }
    out.path = persistImageBytes(folders, clock, reduced->bytes, reduced->extension, prefix);
    if (!out.path) out.error = PickedImageError::notWritten;
    co_return out;
}

QCoro::Task<std::optional<QString>> pickAndKeepImage(FileDialogs& dialogs, const AppFolders& folders, const Clock& clock,
                                                     int maxSide, int quality, QString prefix) {
    const PickedImage picked = co_await pickImageToKeep(dialogs, folders, clock, maxSide, quality, std::move(prefix));
    co_return picked.path;
}
