/*
 * Asks the session bus two yes-or-no questions by speaking just enough of the D-Bus wire protocol
 * over a Unix socket. Writer and MethodCall build the requests, Connection carries bytes both
 * ways, and Reader takes the replies apart for ReadMessage and VariantBool. A Connection has to be
 * opened, then authenticated, and only then used for messages, since the protocol starts as text
 * lines and turns binary after BEGIN. Sending and receiving share one deadline fixed at the start,
 * and failures travel up as false or as an empty optional.
 */
#include "toolkit/accessibility/AccessibilityProbe.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The message types and header fields of the D-Bus wire protocol that are used here.
constexpr uint8_t kMethodCall = 1;
constexpr uint8_t kMethodReturn = 2;
constexpr uint8_t kError = 3;
// A header flag: when nobody owns the destination name, the bus answers with an error instead of
// starting a service for it.
constexpr uint8_t kNoAutoStart = 0x2;
constexpr uint8_t kFieldPath = 1;
constexpr uint8_t kFieldInterface = 2;
constexpr uint8_t kFieldMember = 3;
constexpr uint8_t kFieldReplySerial = 5;
constexpr uint8_t kFieldDestination = 6;
constexpr uint8_t kFieldSignature = 8;
// Far more than any answer the bus gives here; a longer message means a confused peer.
constexpr uint32_t kMaxMessage = 1 << 20;

// Builds a message in memory. Padding is counted from the start of this buffer, so a buffer that
// is appended to another keeps its alignment only if it lands on a multiple of 8, the widest
// alignment used here.
class Writer {
public:
    // At size 13, Align(8) adds three zero bytes to reach 16; at 16 it adds none. The protocol
    // wants the padding to be zero.
    void Align(size_t n) {
        while (fBytes.size() % n != 0)
            fBytes.push_back(0);
    }
    void Byte(uint8_t b) { fBytes.push_back(b); }
    void Uint32(uint32_t v) {
        Align(4);
        fBytes.insert(fBytes.end(), reinterpret_cast<uint8_t*>(&v),
                      reinterpret_cast<uint8_t*>(&v) + 4);
    }
    // The length leaves out the closing zero: "Hello" is written as the number 5, five letters and
    // a zero, ten bytes after the padding.
    void String(const std::string& s) {
        Uint32(uint32_t(s.size()));
        fBytes.insert(fBytes.end(), s.begin(), s.end());
        fBytes.push_back(0);
    }
    // Unlike a string, a signature has a single length byte and therefore needs no alignment; it
    // can hold at most 255 characters.
    void Signature(const std::string& s) {
        Byte(uint8_t(s.size()));
        fBytes.insert(fBytes.end(), s.begin(), s.end());
        fBytes.push_back(0);
    }
    // Overwrites four bytes that are already there; it does not grow the buffer, so offset + 4
    // must not exceed Size().
    void PutUint32At(size_t offset, uint32_t v) { std::memcpy(&fBytes[offset], &v, 4); }
    size_t Size() const { return fBytes.size(); }
    std::vector<uint8_t>& Bytes() { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

// One method call in the machine's byte order, which the header's first byte names.
std::vector<uint8_t> MethodCall(uint32_t serial, uint8_t flags, const std::string& destination,
                                const std::string& path, const std::string& interface,
                                const std::string& member, const std::vector<std::string>& args) {
    // The body is built first because its size stands in the fixed part of the header.
    Writer body;
    for (const std::string& arg : args)
        body.String(arg);

    Writer m;
    // The byte at the lowest address of a 16-bit 1 is 1 on a little-endian machine and 0 on a
    // big-endian one. Writer copies numbers as they lie in memory, so this mark has to match.
    const uint16_t probe = 1;
    m.Byte(*reinterpret_cast<const uint8_t*>(&probe) == 1 ? 'l' : 'B');
    m.Byte(kMethodCall);
    m.Byte(flags);
    m.Byte(1); // protocol version
    m.Uint32(uint32_t(body.Size()));
    // The reply carries this number back in its reply-serial field, which is how answers are told
    // apart.
    m.Uint32(serial);
    m.Uint32(0); // at 12: the header fields' length, filled in below
    // One header field is a structure aligned to 8: a code, then a variant, which is a signature
    // followed by the value. Types "s" and "o" are laid out alike, while "g" has the short length
    // of a signature.
    auto field = [&m](uint8_t code, const char* type, const std::string& value) {
        m.Align(8);
        m.Byte(code);
        m.Signature(type);
        if (type[0] == 'g')
            m.Signature(value);
        else
            m.String(value);
    };
    field(kFieldPath, "o", path);
    field(kFieldInterface, "s", interface);
    field(kFieldMember, "s", member);
    field(kFieldDestination, "s", destination);
    // One 's' stands for each string argument, so two arguments give "ss". A call without
    // arguments has no body and leaves the field out.
    if (!args.empty())
        field(kFieldSignature, "g", std::string(args.size(), 's'));
    // The array's length counts from its first element, which starts at 16.
    m.PutUint32At(12, uint32_t(m.Size() - 16));
    // The length just written excludes this padding, so the order matters. The body starts on a
    // multiple of 8, which keeps the padding computed in its own buffer right.
    m.Align(8);
    m.Bytes().insert(m.Bytes().end(), body.Bytes().begin(), body.Bytes().end());
    return std::move(m.Bytes());
}

// Reads what the D-Bus header and a bool-in-a-variant body need, in either byte order.
class Reader {
public:
    // Only a reference to the bytes is kept, so they must outlive the Reader. Positions count from
    // the start of the whole message, as the protocol's alignment does.
    Reader(const std::vector<uint8_t>& bytes, bool little) : fBytes(bytes), fLittle(little) {}
    // Rounds up without checking the padding: position 13 with n = 8 becomes 16. On false the
    // position already lies past the end, and later reads fail as well.
    bool Align(size_t n) {
        fPos = (fPos + n - 1) / n * n;
        return fPos <= fBytes.size();
    }
    std::optional<uint8_t> Byte() {
        if (fPos >= fBytes.size())
            return std::nullopt;
        return fBytes[fPos++];
    }
    // Bytes 01 00 00 00 read as 1 in little-endian order and as 16777216 in big-endian order.
    // Shifting single bytes makes the result independent of this machine's own order.
    std::optional<uint32_t> Uint32() {
        if (!Align(4) || fPos + 4 > fBytes.size())
            return std::nullopt;
        uint32_t v;
        if (fLittle)
            v = uint32_t(fBytes[fPos]) | uint32_t(fBytes[fPos + 1]) << 8 |
                uint32_t(fBytes[fPos + 2]) << 16 | uint32_t(fBytes[fPos + 3]) << 24;
        else
            v = uint32_t(fBytes[fPos + 3]) | uint32_t(fBytes[fPos + 2]) << 8 |
                uint32_t(fBytes[fPos + 1]) << 16 | uint32_t(fBytes[fPos]) << 24;
        fPos += 4;
        return v;
    }
    std::optional<std::string> Signature() {
        auto n = Byte();
        if (!n || fPos + *n + 1 > fBytes.size())
            return std::nullopt;
        std::string s(reinterpret_cast<const char*>(&fBytes[fPos]), *n);
        fPos += *n + 1;
        return s;
    }
    // The sum is made in 64 bits, so that a length close to the 32-bit limit fails the check
    // instead of wrapping round to a small number. The extra 1 is the closing zero.
    bool SkipString() {
        auto n = Uint32();
        if (!n || fPos + uint64_t(*n) + 1 > fBytes.size())
            return false;
        fPos += *n + 1;
        return true;
    }
    size_t Pos() const { return fPos; }
    void Seek(size_t pos) { fPos = pos; }

private:
    const std::vector<uint8_t>& fBytes;
    bool fLittle;
    size_t fPos = 0;
};

// One received message. The bytes are kept whole, with the body found by its offset, because
// alignment inside the body also counts from the message's start.
struct Reply {
    uint8_t type = 0;
    uint32_t replySerial = 0;
    std::string signature;
    std::vector<uint8_t> message;
    size_t bodyStart = 0;
    bool little = true;
};

// Owns the socket and closes it when destroyed. The deadline is a point in time and not a
// duration, so many small waits cannot add up to more than the one limit.
class Connection {
public:
    explicit Connection(Clock::time_point deadline) : fDeadline(deadline) {}
    ~Connection() {
        if (fFd >= 0)
            close(fFd);
    }

    bool Open(const std::string& address) {
        // Several addresses may be given, separated by ';'; the first that works wins.
        size_t start = 0;
        // With "<=" an empty address still makes one pass, with an empty entry that OpenOne
        // refuses. After the last entry start is size + 1, which ends the loop.
        while (start <= address.size()) {
            size_t end = address.find(';', start);
            if (end == std::string::npos)
                end = address.size();
            if (OpenOne(address.substr(start, end - start)))
                return true;
            start = end + 1;
        }
        return false;
    }

    bool Authenticate() {
        // The peer credentials of the socket prove who we are; the uid goes in hex.
        std::string uid = std::to_string(getuid());
        std::string hex;
        // The uid is taken as decimal text and each digit's character code is written in hex: uid
        // 1000 becomes "31303030".
        for (char c : uid) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[(c >> 4) & 0xf];
            hex += digits[c & 0xf];
        }
        const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
        if (!Send(hello.data(), hello.size()))
            return false;
        std::string line;
        // Read one byte at a time, so that nothing beyond the line's end is taken from the socket.
        // The limit of 512 stops a peer that never ends its line.
        while (line.size() < 512 && (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n"))) {
            char c;
            if (!Receive(&c, 1))
                return false;
            line += c;
        }
        if (line.rfind("OK ", 0) != 0)
            return false;
        return Send("BEGIN\r\n", 7);
    }

    bool Send(const std::vector<uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }

    // Reads the 16 fixed bytes first, learns from them how long the rest is, reads that, and then
    // walks the header fields for the reply serial and the body's signature. Signals pass through
    // here too; the caller sorts them out by type.
    bool ReadMessage(Reply* reply) {
        std::vector<uint8_t>& m = reply->message;
        m.assign(16, 0);
        if (!Receive(m.data(), 16))
            return false;
        if (m[0] != 'l' && m[0] != 'B')
            return false;
        reply->little = m[0] == 'l';
        Reader fixed(m, reply->little);
        fixed.Seek(4);
        // Sixteen bytes are present, so the three numbers at 4, 8 and 12 exist and the optionals
        // can be read without a test.
        const uint32_t bodyLength = *fixed.Uint32();
        fixed.Uint32(); // serial
        const uint32_t fieldsLength = *fixed.Uint32();
        // Checked before the buffer grows, so a peer's lengths cannot ask for a huge allocation.
        if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage)
            return false;
        // The fields are padded to a multiple of 8 before the body: 61 bytes of fields end at 77
        // and the body starts at 80.
        const size_t headerEnd = (16 + size_t(fieldsLength) + 7) / 8 * 8;
        m.resize(headerEnd + bodyLength);
        if (!Receive(m.data() + 16, m.size() - 16))
            return false;
        reply->type = m[1];
        reply->bodyStart = headerEnd;
        // Cleared because both fields are optional in a message; a reused Reply would otherwise
        // keep those of the message before.
        reply->replySerial = 0;
        reply->signature.clear();

        Reader r(m, reply->little);
        r.Seek(16);
        while (r.Pos() < 16 + fieldsLength) {
            if (!r.Align(8))
                return false;
            auto code = r.Byte();
            auto type = r.Signature();
            if (!code || !type || type->size() != 1)
                return false;
            // Each value is read or skipped even when its code is of no interest, because the next
            // field starts only after it.
            switch ((*type)[0]) {
            case 'u': {
                auto v = r.Uint32();
                if (!v)
                    return false;
                if (*code == kFieldReplySerial)
                    reply->replySerial = *v;
                break;
            }
            case 's':
            case 'o':
                if (!r.SkipString())
                    return false;
                break;
            case 'g': {
                auto g = r.Signature();
                if (!g)
                    return false;
                if (*code == kFieldSignature)
                    reply->signature = *g;
                break;
            }
            default:
                return false; // no other type appears in a header the bus sends
            }
        }
        return true;
    }

private:
    // Takes one entry such as "unix:path=/run/user/1000/bus,guid=..." and connects to it. Other
    // transports are refused and unknown keys ignored; fFd is set only once the connection stands.
    bool OpenOne(const std::string& entry) {
        if (entry.rfind("unix:", 0) != 0)
            return false;
        std::string path;
        bool abstract = false;
        size_t pos = 5;
        while (pos < entry.size()) {
            size_t end = entry.find(',', pos);
            if (end == std::string::npos)
                end = entry.size();
            const std::string pair = entry.substr(pos, end - pos);
            const size_t eq = pair.find('=');
            if (eq != std::string::npos) {
                const std::string key = pair.substr(0, eq);
                // Unescaped after the entry has been split, so an escaped comma or semicolon stays
                // part of the value.
                const std::string value = Unescape(pair.substr(eq + 1));
                if (key == "path") {
                    path = value;
                } else if (key == "abstract") {
                    path = value;
                    abstract = true;
                }
            }
            pos = end + 1;
        }
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte. The structure was zeroed, so it already
        // supplies that byte, or the closing zero of a path.
        const size_t offset = abstract ? 1 : 0;
        if (path.empty() || path.size() + offset >= sizeof(sa.sun_path))
            return false;
        std::memcpy(sa.sun_path + offset, path.data(), path.size());
        // For an abstract name each byte within the length counts as part of the name, so no
        // closing zero is included; a path counts its closing zero.
        const socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0) {
            close(fd);
            return false;
        }
        fFd = fd;
        return true;
    }

    // Turns "a%20b" into "a b". A percent sign without two characters after it is kept as it is.
    static std::string Unescape(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size()) {
                out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    // Waits until the socket is ready or the deadline has passed. The time left is worked out anew
    // on each pass, so interrupting signals do not prolong the wait. An error or hang-up also
    // counts as ready; the send or recv that follows then reports it.
    bool Wait(short events) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(fDeadline - Clock::now())
                    .count();
            if (left <= 0)
                return false;
            pollfd p{fFd, events, 0};
            const int n = poll(&p, 1, int(left));
            if (n > 0)
                return true;
            if (n < 0 && errno != EINTR)
                return false;
        }
    }

    bool Send(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            if (!Wait(POLLOUT))
                return false;
            // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE, which would end
            // the program by default. MSG_DONTWAIT keeps the waiting in Wait, where the deadline
            // holds.
            const ssize_t n = send(fFd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            size -= size_t(n);
        }
        return true;
    }

    // Delivers all of `size` or fails; a result of 0 from recv means the peer has closed. After a
    // failure part of the data may have been written.
    bool Receive(void* data, size_t size) {
        auto* bytes = static_cast<uint8_t*>(data);
        while (size > 0) {
            if (!Wait(POLLIN))
                return false;
            const ssize_t n = recv(fFd, bytes, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            size -= size_t(n);
        }
        return true;
    }

    int fFd = -1;
    Clock::time_point fDeadline;
};

// The value of a method return whose body is one variant holding a bool.
std::optional<bool> VariantBool(const Reply& reply) {
    if (reply.type != kMethodReturn || reply.signature != "v")
        return std::nullopt;
    // A body of a variant with a bool is a length byte 1, 'b', a zero, one byte of padding and a
    // 32-bit number. Uint32 skips the padding.
    Reader r(reply.message, reply.little);
    r.Seek(reply.bodyStart);
    auto type = r.Signature();
    if (!type || *type != "b")
        return std::nullopt;
    auto v = r.Uint32();
    if (!v)
        return std::nullopt;
    return *v != 0;
}

} // namespace

std::string AccessibilityProbe::SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0')
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0')
        return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat st;
    // Without a socket at that path the result is empty, so a leftover file of another kind is not
    // taken for a bus.
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + path;
}

// Sends three calls with the serials 1 to 3 and then reads until 2 and 3 are both answered, in
// whichever order they come. The deadline is fixed here, before the socket is opened.
bool AccessibilityProbe::AssistiveTechnologyWanted(const std::string& busAddress, int timeoutMs) {
    Connection bus(Clock::now() + std::chrono::milliseconds(timeoutMs));
    if (!bus.Open(busAddress) || !bus.Authenticate())
        return false;
    // The bus wants Hello first; the two questions may follow without waiting for its
    // answer. Neither may start the accessibility bus's launcher.
    const char* kBus = "org.a11y.Bus";
    const char* kPath = "/org/a11y/bus";
    const char* kProperties = "org.freedesktop.DBus.Properties";
    if (!bus.Send(MethodCall(1, 0, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "Hello", {})) ||
        !bus.Send(MethodCall(2, kNoAutoStart, kBus, kPath, kProperties, "Get",
                             {"org.a11y.Status", "IsEnabled"})) ||
        !bus.Send(MethodCall(3, kNoAutoStart, kBus, kPath, kProperties, "Get",
                             {"org.a11y.Status", "ScreenReaderEnabled"})))
        return false;
    int answered = 0;
    bool wanted = false;
    while (answered < 2) {
        Reply reply;
        if (!bus.ReadMessage(&reply))
            return false;
        if (reply.type != kMethodReturn && reply.type != kError)
            continue; // a signal, such as NameAcquired
        if (reply.replySerial == 1)
            continue;
        if (reply.replySerial == 2 || reply.replySerial == 3) {
            ++answered;
            if (reply.type == kError)
                return false; // the launcher is not running: nobody listens
            // One yes is enough and a later no does not undo it. A return that does not hold a
            // bool in a variant counts as no.
            wanted = wanted || VariantBool(reply).value_or(false);
        }
    }
    return wanted;
}
