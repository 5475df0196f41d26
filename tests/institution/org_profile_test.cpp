// The organisation profile: the editor's save over the profile as stored (counters taken meanwhile
// kept), the tax members, and the three images, which cross devices only as their synced blobs:
// a path another device wrote is never read nor pushed, a received image is written into this
// device's documents folder once.

#include "institution/core/institution_profile.h"
#include "books/books.h"
#include "storage/local_store.h"
#include "store/list_store.h"

#include "../services/store_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kavlo::institution;
namespace keys = kavlo::books::keys;

class OrgProfileTest : public kavlo_test::StoreTest {
protected:
    void put(kavlo::books::StorageKey key, const std::string& text) { context.store.of(key).setString(key.name(), text); }
    std::optional<std::string> text(kavlo::books::StorageKey key) { return context.store.of(key).getString(key.name()); }
    Json profile() { return *json::parse(*text(keys::orgInfo)); }
    QString documents() { return context.store.environment().documentsDir; }
    QString file(const QString& folder, const char* name, const QByteArray& bytes) {
        QDir().mkpath(folder);
        const QString path = folder + u'/' + QString::fromLatin1(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(OrgProfileTest, SavingKeepsTheStoredCounterAndWhatTheEditorDoesNotShow) {
    put(keys::orgInfo, R"({"name":"Old","nextSerial":"8","nextQuoteSerial":"3","custom":"kept"})");
    OrgProfileForm form = OrgProfileForm::of(loadOrgInfo(*context.books));
    form.nextSerial = QStringLiteral("7");  // what the editor showed before a document took serial 7
    form.texts[QStringLiteral("name")] = QStringLiteral("  Clinic Atlas ");
    form.texts[QStringLiteral("defaultTaxRate")] = QStringLiteral("19,5");
    form.taxEnabled = true;
    ASSERT_TRUE(saveOrgProfile(*context.books, form));
    Json stored = profile();
    EXPECT_EQ(stored["name"], "Clinic Atlas");
    EXPECT_EQ(stored["nextSerial"], "8");
    EXPECT_EQ(stored["nextQuoteSerial"], "3");
    EXPECT_EQ(stored["custom"], "kept");
    EXPECT_EQ(stored["taxEnabled"], "1");
    EXPECT_EQ(stored["defaultTaxRate"], "19,5");  // as typed

    form.taxEnabled = false;
    ASSERT_TRUE(saveOrgProfile(*context.books, form));
    stored = profile();
    EXPECT_EQ(stored["taxEnabled"], "0");
    EXPECT_EQ(stored["defaultTaxRate"], "");

    put(keys::orgInfo, "{}");
    ASSERT_TRUE(saveOrgProfile(*context.books, OrgProfileForm::of(loadOrgInfo(*context.books))));
    EXPECT_EQ(profile()["nextSerial"], "1");
}

TEST_F(OrgProfileTest, ImagesCrossAsBlobsAndARemovedImageIsStoredEmpty) {
    const QString logo = file(documents(), "org_logo_1.png", "LOGO");
    const QString stamp = file(documents(), "org_stamp_1.png", "STAMP");
    OrgProfileForm form;
    form.logo = logo;
    form.stamp = stamp;
    ASSERT_TRUE(saveOrgProfile(*context.books, form));
    EXPECT_EQ(text(keys::instOrgLogo), QByteArray("LOGO").toBase64().toStdString());
    EXPECT_EQ(text(keys::instOrgStamp), QByteArray("STAMP").toBase64().toStdString());
    EXPECT_FALSE(text(keys::instOrgSignature));  // never had one: nothing to tell the other devices
    EXPECT_EQ(profile()["logo"], logo.toStdString());

    form.stamp.clear();
    ASSERT_TRUE(saveOrgProfile(*context.books, form));
    EXPECT_EQ(profile()["stamp"], "");
    EXPECT_EQ(text(keys::instOrgStamp), std::string());
}

TEST_F(OrgProfileTest, APathFromAnotherDeviceIsNeverReadAndItsImageArrivesAsABlob) {
    // A file of this machine outside the documents folder, named by a profile that came from elsewhere.
    QTemporaryDir elsewhere;
    const QString foreign = file(elsewhere.path(), "secret.png", "NOT FOR SYNC");
    put(keys::orgInfo, R"({"name":"Clinic","logo":")" + foreign.toStdString() + R"(","signature":"/nowhere/sign.png"})");
    TextMap loaded = loadOrgInfo(*context.books);
    EXPECT_FALSE(text(keys::instOrgLogo));  // never read, never pushed
    OrgProfileForm form = OrgProfileForm::of(loaded);
    ASSERT_TRUE(saveOrgProfile(*context.books, form));
    EXPECT_FALSE(text(keys::instOrgLogo));
    EXPECT_EQ(profile()["logo"], foreign.toStdString());  // the path stays as it came; its file never leaves

    // The other device's signature arrives as its blob: written here once, its path kept locally.
    context.store.of(keys::instOrgSignature)
        .setStringFromServer(keys::instOrgSignature.name(), QByteArray("SIGN").toBase64().toStdString(),
                             QStringLiteral("2024-03-05T14:07:10.000"));
    loaded = loadOrgInfo(*context.books);
    const QString path = loaded.valueOr(QStringLiteral("signature"));
    EXPECT_TRUE(path.startsWith(QDir(documents()).absolutePath())) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("org_signature_synced_"))) << path.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("SIGN"));
    EXPECT_EQ(profile()["signature"], path.toStdString());
    // A second load finds the file and changes nothing.
    EXPECT_EQ(loadOrgInfo(*context.books).valueOr(QStringLiteral("signature")), path);
}

// A profile that is not a map of texts reads empty and opens the editor empty; the first save
// keeps the stored text aside (the backup export carries it) before it writes the new profile.
TEST_F(OrgProfileTest, AProfileThatIsNotAMapReadsEmptyAndItsTextIsKeptAsideByTheNextSave) {
    const char* stored[] = {"[1,2]", R"("Clinic")", "{not json", "[]"};
    for (const char* text : stored) {
        put(keys::orgInfo, text);
        const TextMap loaded = loadOrgInfo(*context.books);
        EXPECT_EQ(loaded.size(), 0u) << text;
        OrgProfileForm form = OrgProfileForm::of(loaded);
        EXPECT_EQ(form.nextSerial, "1") << text;
        form.texts[QStringLiteral("name")] = QStringLiteral("Clinic");
        ASSERT_TRUE(saveOrgProfile(*context.books, form)) << text;
        EXPECT_EQ(profile()["name"], "Clinic") << text;
        const auto aside = context.store.of(keys::orgInfo).lists().unreadable();
        EXPECT_TRUE(std::any_of(aside.begin(), aside.end(), [&](const auto& u) {
            return u.key == keys::orgInfo.name() && u.text == text;
        })) << text;
    }
}

// An image blob that holds no image (not base64, or base64 of other bytes) breaks nothing: the
// profile still reads, no other member moves, the blob stays as it came, and the editor's tile
// then offers an upload.
TEST_F(OrgProfileTest, AnImageBlobThatIsNoImageLeavesTheProfileReadable) {
    const std::string blobs[] = {"%%% not base64 %%%", QByteArray("plain words").toBase64().toStdString()};
    for (const std::string& blob : blobs) {
        put(keys::orgInfo, R"({"name":"Clinic","nextSerial":"4"})");
        context.store.of(keys::instOrgLogo)
            .setStringFromServer(keys::instOrgLogo.name(), blob, QStringLiteral("2024-03-05T14:07:10.000"));
        const TextMap loaded = loadOrgInfo(*context.books);
        EXPECT_EQ(loaded.valueOr(QStringLiteral("name")), "Clinic") << blob;
        EXPECT_EQ(loaded.valueOr(QStringLiteral("nextSerial")), "4") << blob;
        EXPECT_EQ(text(keys::instOrgLogo), blob);
        const QString logo = loaded.valueOr(QStringLiteral("logo"));
        EXPECT_TRUE(logo.isEmpty() || QImage(logo).isNull()) << logo.toStdString();
    }
}

}  // namespace
