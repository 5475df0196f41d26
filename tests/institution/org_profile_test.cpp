// The organisation profile: the editor's save over the profile as stored (counters taken meanwhile
// kept), the tax members, and the three images, which cross devices only as their synced blobs:
// a path another device wrote is never read nor pushed, a received image is written into this
// device's documents folder once.

#include "institution/core/institution_profile.h"
#include "books/books.h"
#include "storage/local_store.h"

#include "../services/store_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

}  // namespace
