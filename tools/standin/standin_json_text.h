#pragma once
// Writing stored texts into a JSON answer as JSON strings, straight from where they are held.
//
// The sync answers carry whole lists (a busy shop's sales list is over 100 MB) as JSON strings;
// building them as records and encoding those would copy each text several times over. The
// strings written here are byte for byte what the record type's encoder writes: `"` and `\`
// escaped, \b \f \n \r \t in their short forms, other bytes below 0x20 as \u00xx, everything
// else (non-ASCII included) as it is. A text that is not valid UTF-8 is refused, as that encoder
// refuses it.

#include <QByteArray>

#include <deque>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>

namespace standin::jsontext {

class InvalidText : public std::runtime_error {
public:
    InvalidText() : std::runtime_error("a stored text is not valid UTF-8") {}
};

// The length of the text once written as a JSON string, quotes included; throws InvalidText for a
// text that is not UTF-8.
std::size_t quotedSize(std::string_view text);

// Appends the text as a JSON string. Throws InvalidText, leaving `out` as it was.
void appendQuoted(QByteArray& out, std::string_view text);
// The same with the text's quotedSize already known (a caller that makes room for several texts).
void appendQuoted(QByteArray& out, std::string_view text, std::size_t quoted);

// Asks for huge pages under a big buffer about to be written for the first time (see makeRoom).
void adviseHugePages(void* from, std::size_t size);

// Makes room for `more` bytes after `out`'s end, growing it by half at least when it must grow (a
// run of appends stays linear).
void makeRoom(QByteArray& out, std::size_t more);

// Appends one text read in chunks (a stored text read a chunk at a time, never whole in memory) as
// one JSON string. A chunk may end inside a character: its start waits for the next chunk. Throws
// InvalidText when the text is not UTF-8; what was appended is then only good for throwing away.
class QuotedWriter {
public:
    explicit QuotedWriter(QByteArray& out);
    void add(std::string_view chunk);
    void finish();

private:
    void write(std::string_view whole);

    QByteArray& out_;
    std::string cut_;  // the start of a character the last chunk ended in
};

// Writes what QuotedWriter writes for a text given in chunks, each chunk escaped on a thread of
// its own (up to `ahead` at once), and hands the written pieces to `send` in their order as they
// are done. A text that is not UTF-8 throws InvalidText from add or finish.
class QuotedPipeline {
public:
    QuotedPipeline(std::function<void(const QByteArray&)> send, std::size_t ahead);
    void add(std::string_view chunk);  // the chunk is copied
    void finish();

private:
    void sendDone(std::size_t keep);

    std::function<void(const QByteArray&)> send_;
    std::size_t ahead_;
    std::deque<std::future<QByteArray>> running_;
    std::string cut_;
};

// The length QuotedWriter writes for a text given in the same chunks (quotes included), checked as
// it checks it: throws InvalidText where it would. For an answer whose length goes out before it.
class QuotedSizer {
public:
    void add(std::string_view chunk);
    std::size_t finish();

private:
    std::size_t size_ = 2;
    std::string cut_;
};

}  // namespace standin::jsontext
