/*
 * Stores named, typed lists of values in a message and carries the answer back to whoever sent it.
 * Adding, finding and replacing pass through two helpers that check name, type and index, so the
 * typed accessors report errors alike. Separate from the fields is the delivery state: a reply
 * channel for a sender that blocks, or a messenger for one that does not, and a flag that the
 * reply was given. Copying takes only the command and the fields. A message that dies or is
 * overwritten with its channel unanswered sends B_NO_REPLY, so that the sender does not wait in
 * vain.
 */
#include "toolkit/app/BMessage.h"

#include "toolkit/app/BHandler.h"
#include "toolkit/app/LooperPort.h"
#include "toolkit/app/LooperRegistry.h"
#include "toolkit/app/ReplyChannel.h"
#include "toolkit/support/InterfaceDefs.h"

#include <cstring>
#include <variant>

namespace {

using Value = std::variant<bool, int8, int16, int32, int64, float, double, BPoint, BRect, rgb_color,
                           std::string, const void*, std::shared_ptr<const BMessage>>;

} // namespace

// One name with its values, which all have the field's type. A field has at least one value:
// AddValue creates it with one and RemoveData drops it with its last.
struct BMessage::Field {
    std::string name;
    type_code type = 0;
    std::vector<Value> values;
};

namespace {

template <class Fields, class Stored>
status_t AddValue(Fields& fields, const char* name, type_code type, Stored value) {
    // The first value added under a name fixes the type. After adding int32 1 and then 2 as "x",
    // the field holds {1, 2} and a float for "x" gives B_BAD_TYPE. New names go to the end, so
    // fields keep the order in which they were first added.
    if (name == nullptr)
        return B_BAD_VALUE;
    for (auto& field : fields) {
        if (field.name == name) {
            if (field.type != type)
                return B_BAD_TYPE;
            field.values.emplace_back(std::move(value));
            return B_OK;
        }
    }
    auto& field = fields.emplace_back();
    field.name = name;
    field.type = type;
    field.values.emplace_back(std::move(value));
    return B_OK;
}

// Points `*stored` at value `index` of `field` when it exists with `type`.
template <class Stored, class FieldPtr, class Out>
status_t LookUp(FieldPtr field, const char* name, type_code type, int32 index, Out** stored) {
    // Tested before the field, because FindField also returns null for a null name and the two
    // cases have different errors.
    if (name == nullptr)
        return B_BAD_VALUE;
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    // This also guards the std::get below, which throws when the variant holds another type. It
    // relies on each type code being stored with one C++ type, so a new accessor must use the same
    // pair for adding and looking up.
    if (field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= int32(field->values.size()))
        return B_BAD_INDEX;
    *stored = &std::get<Stored>(field->values[size_t(index)]);
    return B_OK;
}

} // namespace

// The typed accessors of the plain value types differ only in their names and types.
#define BMESSAGE_VALUE_ACCESSORS(Name, Type, typeCode)                                             \
    status_t BMessage::Add##Name(const char* name, Type value) {                                   \
        return AddValue(fFields, name, typeCode, value);                                           \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, Type* value) const {                           \
        return Find##Name(name, 0, value);                                                         \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const {              \
        const Type* stored = nullptr;                                                              \
        status_t status = LookUp<Type>(FindField(name), name, typeCode, index, &stored);           \
        if (status == B_OK && value != nullptr)                                                    \
            *value = *stored;                                                                      \
        return status;                                                                             \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, Type value) {                               \
        return Replace##Name(name, 0, value);                                                      \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, int32 index, Type value) {                  \
        Type* stored = nullptr;                                                                    \
        status_t status = LookUp<Type>(FindField(name), name, typeCode, index, &stored);           \
        if (status == B_OK)                                                                        \
            *stored = value;                                                                       \
        return status;                                                                             \
    }                                                                                              \
    bool BMessage::Has##Name(const char* name, int32 index) const {                                \
        return HasData(name, typeCode, index);                                                     \
    }

// In each of these, a failed Find leaves the caller's variable as it was, and a null result
// pointer turns Find into a test that still tells why a value is absent. Replace changes an
// existing value and does not add one. No conversion takes place: an int16 is not found as an
// int32.
BMESSAGE_VALUE_ACCESSORS(Bool, bool, B_BOOL_TYPE)
BMESSAGE_VALUE_ACCESSORS(Int8, int8, B_INT8_TYPE)
BMESSAGE_VALUE_ACCESSORS(Int16, int16, B_INT16_TYPE)
BMESSAGE_VALUE_ACCESSORS(Int32, int32, B_INT32_TYPE)
BMESSAGE_VALUE_ACCESSORS(Int64, int64, B_INT64_TYPE)
BMESSAGE_VALUE_ACCESSORS(Float, float, B_FLOAT_TYPE)
BMESSAGE_VALUE_ACCESSORS(Double, double, B_DOUBLE_TYPE)
BMESSAGE_VALUE_ACCESSORS(Point, BPoint, B_POINT_TYPE)
BMESSAGE_VALUE_ACCESSORS(Rect, BRect, B_RECT_TYPE)
BMESSAGE_VALUE_ACCESSORS(Color, rgb_color, B_RGB_COLOR_TYPE)

#undef BMESSAGE_VALUE_ACCESSORS

BMessage::BMessage() = default;

BMessage::BMessage(uint32 command) : what(command) {}

// Leaves out the reply channel, reply address, target and flags. Otherwise two messages could
// answer the same sender, and destroying a copy would send it B_NO_REPLY.
BMessage::BMessage(const BMessage& other) : what(other.what), fFields(other.fFields) {}

BMessage& BMessage::operator=(const BMessage& other) {
    if (this != &other) {
        // Copy first: `other` may be part of this message's own delivery state.
        uint32 command = other.what;
        std::vector<Field> fields = other.fFields;
        // The old channel is about to be dropped, so a sender still waiting on it is answered
        // first.
        if (fReplyChannel && !fReplied)
            fReplyChannel->Deliver(std::make_unique<BMessage>(B_NO_REPLY));
        fReplyChannel.reset();
        // The message starts anew as undelivered: it has no sender, target or previous message,
        // whatever it had before.
        fReplyTo = BMessenger();
        fTargetToken = 0;
        fDelivered = false;
        fIsReply = false;
        fReplied = false;
        fPrevious.reset();
        what = command;
        fFields = std::move(fields);
    }
    return *this;
}

BMessage::~BMessage() {
    // Covers a message that was handled without an answer, dropped by a filter or left in a queue.
    // One that has been answered sends nothing more.
    if (fReplyChannel && !fReplied)
        fReplyChannel->Deliver(std::make_unique<BMessage>(B_NO_REPLY));
}

BMessage::Field* BMessage::FindField(const char* name) {
    if (name == nullptr)
        return nullptr;
    // A linear search that compares whole names, case included. The pointer returned is into the
    // vector, so adding or removing a field can make it invalid.
    for (auto& field : fFields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

const BMessage::Field* BMessage::FindField(const char* name) const {
    // Casting const away is sound here because the search changes nothing and the result is const
    // again.
    return const_cast<BMessage*>(this)->FindField(name);
}

// Strings.

status_t BMessage::AddString(const char* name, const char* value) {
    // Constructing a std::string from null is undefined, so null is refused before the copy.
    if (value == nullptr)
        return B_BAD_VALUE;
    return AddValue(fFields, name, B_STRING_TYPE, std::string(value));
}

status_t BMessage::AddString(const char* name, const std::string& value) {
    return AddValue(fFields, name, B_STRING_TYPE, value);
}

status_t BMessage::FindString(const char* name, const char** value) const {
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    const std::string* stored = nullptr;
    status_t status = LookUp<std::string>(FindField(name), name, B_STRING_TYPE, index, &stored);
    // The pointer leads into the stored string, not to a copy. It holds until the field is changed
    // or the message is assigned to or destroyed; the overload taking a std::string gives a copy
    // that lasts longer.
    if (status == B_OK && value != nullptr)
        *value = stored->c_str();
    return status;
}

status_t BMessage::FindString(const char* name, std::string* value) const {
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, std::string* value) const {
    const std::string* stored = nullptr;
    status_t status = LookUp<std::string>(FindField(name), name, B_STRING_TYPE, index, &stored);
    // Copies the whole string, including null characters inside it, where the const char* overload
    // would appear to end at the first.
    if (status == B_OK && value != nullptr)
        *value = *stored;
    return status;
}

status_t BMessage::ReplaceString(const char* name, const char* value) {
    return ReplaceString(name, 0, value);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* value) {
    // Refused before the lookup, so a null value gives B_BAD_VALUE even when the name does not
    // exist.
    if (value == nullptr)
        return B_BAD_VALUE;
    std::string* stored = nullptr;
    status_t status = LookUp<std::string>(FindField(name), name, B_STRING_TYPE, index, &stored);
    if (status == B_OK)
        *stored = value;
    return status;
}

bool BMessage::HasString(const char* name, int32 index) const {
    return HasData(name, B_STRING_TYPE, index);
}

// Pointers.

status_t BMessage::AddPointer(const char* name, const void* value) {
    // Only the address is stored. The message neither owns nor keeps alive what it points to, and
    // copies of the message carry the same address.
    return AddValue(fFields, name, B_POINTER_TYPE, value);
}

status_t BMessage::FindPointer(const char* name, void** value) const {
    return FindPointer(name, 0, value);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** value) const {
    const void* const* stored = nullptr;
    status_t status = LookUp<const void*>(FindField(name), name, B_POINTER_TYPE, index, &stored);
    // Pointers are stored as const and handed out without it, so the receiver must know whether
    // the object may be changed.
    if (status == B_OK && value != nullptr)
        *value = const_cast<void*>(*stored);
    return status;
}

status_t BMessage::ReplacePointer(const char* name, const void* value) {
    return ReplacePointer(name, 0, value);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* value) {
    const void** stored = nullptr;
    status_t status = LookUp<const void*>(FindField(name), name, B_POINTER_TYPE, index, &stored);
    if (status == B_OK)
        *stored = value;
    return status;
}

bool BMessage::HasPointer(const char* name, int32 index) const {
    return HasData(name, B_POINTER_TYPE, index);
}

// Nested messages. A stored message is never changed, so copies of this message may
// share it.

status_t BMessage::AddMessage(const char* name, const BMessage* value) {
    if (value == nullptr)
        return B_BAD_VALUE;
    // Stores a copy of its own, so later changes to the caller's message do not show. The copy has
    // no reply state and cannot answer anyone.
    return AddValue(fFields, name, B_MESSAGE_TYPE,
                    std::shared_ptr<const BMessage>(std::make_shared<BMessage>(*value)));
}

status_t BMessage::FindMessage(const char* name, BMessage* value) const {
    return FindMessage(name, 0, value);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* value) const {
    using Stored = std::shared_ptr<const BMessage>;
    const Stored* stored = nullptr;
    status_t status = LookUp<Stored>(FindField(name), name, B_MESSAGE_TYPE, index, &stored);
    // Fills the caller's message by assignment, which also resets its delivery state: if that
    // message still owes a sender an answer, B_NO_REPLY goes out now. The result is independent of
    // the stored one.
    if (status == B_OK && value != nullptr)
        *value = **stored;
    return status;
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* value) {
    return ReplaceMessage(name, 0, value);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* value) {
    if (value == nullptr)
        return B_BAD_VALUE;
    using Stored = std::shared_ptr<const BMessage>;
    Stored* stored = nullptr;
    status_t status = LookUp<Stored>(FindField(name), name, B_MESSAGE_TYPE, index, &stored);
    // Points this slot at a new object instead of changing the old one, which copies of this
    // message may share and must go on seeing unchanged.
    if (status == B_OK)
        *stored = std::make_shared<BMessage>(*value);
    return status;
}

bool BMessage::HasMessage(const char* name, int32 index) const {
    return HasData(name, B_MESSAGE_TYPE, index);
}

// Values with a fallback.

bool BMessage::GetBool(const char* name, bool fallback) const {
    bool value = fallback;
    // The fallback stands in for every failure, a field of the wrong type included: GetInt32("n",
    // 7) gives 7 when "n" holds a float. Callers who must tell a missing value from a wrong one
    // need the Find functions.
    return FindBool(name, &value) == B_OK ? value : fallback;
}

int32 BMessage::GetInt32(const char* name, int32 fallback) const {
    int32 value = fallback;
    return FindInt32(name, &value) == B_OK ? value : fallback;
}

float BMessage::GetFloat(const char* name, float fallback) const {
    float value = fallback;
    return FindFloat(name, &value) == B_OK ? value : fallback;
}

const char* BMessage::GetString(const char* name, const char* fallback) const {
    const char* value = fallback;
    // Returns either a pointer into this message, with the same limited life as one from
    // FindString, or the fallback pointer itself, which may be null.
    return FindString(name, &value) == B_OK ? value : fallback;
}

BPoint BMessage::GetPoint(const char* name, BPoint fallback) const {
    BPoint value = fallback;
    return FindPoint(name, &value) == B_OK ? value : fallback;
}

// Fields as a whole.

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
    const Field* field = FindField(name);
    // B_ANY_TYPE accepts a field whatever its type.
    if (field == nullptr || (type != B_ANY_TYPE && field->type != type))
        return false;
    return index >= 0 && index < int32(field->values.size());
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    // Either result may be null when the caller wants only the other. On an error neither is
    // written.
    if (type != nullptr)
        *type = field->type;
    if (count != nullptr)
        *count = int32(field->values.size());
    return B_OK;
}

int32 BMessage::CountNames(type_code type) const {
    // Counts fields, not values: a name with three values counts once.
    if (type == B_ANY_TYPE)
        return int32(fFields.size());
    int32 count = 0;
    for (const auto& field : fFields) {
        if (field.type == type)
            ++count;
    }
    return count;
}

status_t BMessage::RemoveName(const char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    // Takes out the name with all its values, whatever their type.
    auto removed = std::erase_if(fFields, [name](const Field& f) { return f.name == name; });
    return removed > 0 ? B_OK : B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (index < 0 || index >= int32(field->values.size()))
        return B_BAD_INDEX;
    // Later values move down by one: removing index 1 from {10, 20, 30} leaves {10, 30}, and 30 is
    // now at index 1. Loops that remove several values should therefore run from the end.
    field->values.erase(field->values.begin() + index);
    // An empty field would still be counted by CountNames and would hold its name to the old type,
    // so it goes with its last value.
    if (field->values.empty())
        return RemoveName(name);
    return B_OK;
}

status_t BMessage::MakeEmpty() {
    // Clears the fields only; the command and the duty to answer a waiting sender remain.
    fFields.clear();
    return B_OK;
}

bool BMessage::IsEmpty() const {
    return fFields.empty();
}

// Replies.

BMessenger BMessage::ReturnAddress() const {
    // The channel comes first, since a sender that blocks listens there and not at the messenger.
    if (fReplyChannel)
        return BMessenger(fReplyChannel);
    return fReplyTo;
}

bool BMessage::IsSourceWaiting() const {
    // True only while an answer can still be of use: the sender blocks on a channel, has had no
    // reply and has not stopped waiting. BHandler uses it to decide whether to report an unknown
    // message.
    return fReplyChannel && !fReplied && fReplyChannel->IsWaiting();
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo) {
    BMessage reply(command);
    return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout) {
    BMessenger replyMessenger;
    // Without a handler the messenger stays in its default state and is passed on like that.
    if (replyTo != nullptr)
        replyMessenger = BMessenger(replyTo);
    return SendReply(reply, replyMessenger, timeout);
}

status_t BMessage::SendReply(BMessage* reply, BMessenger replyTo, bigtime_t) {
    if (reply == nullptr)
        return B_BAD_VALUE;
    // One message gets one answer; a second attempt fails before anything is copied.
    if (fReplied)
        return B_DUPLICATE_REPLY;
    // The caller keeps its reply, which may be on the stack, as in the overload that takes a
    // command.
    auto copy = std::make_unique<BMessage>(*reply);
    copy->fIsReply = true;
    // The reply takes along a copy of the message it answers. As copies have no channel,
    // destroying that one later cannot send a second answer.
    copy->fPrevious = std::make_unique<BMessage>(*this);
    return DeliverReply(std::move(copy), replyTo);
}

status_t BMessage::DeliverReply(std::unique_ptr<BMessage> copy, const BMessenger& replyTo) {
    status_t status;
    if (fReplyChannel) {
        // A channel takes just the message, so the address for a further reply has to be written
        // into it first; the messenger below takes it as an argument.
        copy->fReplyTo = replyTo;
        status = fReplyChannel->Deliver(std::move(copy));
        // Whatever happened, this message has had its one chance to answer the waiter.
        fReplied = true;
        return status;
    }
    status = fReplyTo.Deliver(std::move(copy), replyTo);
    // Unlike with a channel, a failed delivery leaves the message unanswered, so the caller may
    // try again.
    if (status == B_OK)
        fReplied = true;
    return status;
}
