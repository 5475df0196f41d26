#include "utils/sha256.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string qtDigest(std::string_view text) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Both ways of hashing (the processor's instructions where it has them, and the plain one) are
// checked; the plain one is set back afterwards whatever happens.
class Sha256Test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { digest::Sha256::forcePlain(GetParam()); }
    void TearDown() override { digest::Sha256::forcePlain(false); }
};

TEST_P(Sha256Test, KnownDigests) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(digest::sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
}

// Every length around the block and padding boundaries, fed whole and in pieces of every size,
// gives Qt's digest of the same bytes.
TEST_P(Sha256Test, AnyLengthInAnyPiecesIsQtsDigest) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 300; ++length) {
        std::string text(length, '\0');
        for (char& c : text) c = static_cast<char>(random());
        const std::string expected = qtDigest(text);
        EXPECT_EQ(digest::sha256Hex(text), expected) << length;
        digest::Sha256 pieces;
        for (std::size_t at = 0; at < length;) {
            const std::size_t take = std::min<std::size_t>(length - at, random() % 131);
            pieces.add(std::string_view(text).substr(at, take));
            at += take;
        }
        EXPECT_EQ(pieces.finishHex(), expected) << length << " bytes in pieces";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, Sha256Test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "AsTheProcessorCan"; });

}  // namespace
