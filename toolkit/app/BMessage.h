#pragma once

#include "toolkit/app/BMessenger.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <memory>
#include <string>
#include <vector>

class BHandler;
class ReplyChannel;

// A message: a `what` code and named fields, each holding one or more values of one
// type. A copy has the same code and fields but none of the delivery state: it is a
// new message that has not been sent.
//
// Find* of a field that does not exist gives B_NAME_NOT_FOUND, of a field of another
// type B_BAD_TYPE, of an index past its values B_BAD_INDEX; the output is left as it
// was. Add* to an existing name of another type gives B_BAD_TYPE.
class BMessage {
public:
    uint32 what = 0;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    // A message whose sender waits synchronously and that is deleted without a reply
    // sends B_NO_REPLY to that sender.
    virtual ~BMessage();

    // Fields.
    status_t AddBool(const char* name, bool value);
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddRect(const char* name, BRect value);
    status_t AddColor(const char* name, rgb_color value);
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const std::string& value);
    status_t AddPointer(const char* name, const void* value);
    status_t AddMessage(const char* name, const BMessage* value);

    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindPoint(const char* name, int32 index, BPoint* value) const;
    status_t FindRect(const char* name, BRect* value) const;
    status_t FindRect(const char* name, int32 index, BRect* value) const;
    status_t FindColor(const char* name, rgb_color* value) const;
    status_t FindColor(const char* name, int32 index, rgb_color* value) const;
    // The pointer stays valid while the field is neither replaced nor removed.
    status_t FindString(const char* name, const char** value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, std::string* value) const;
    status_t FindString(const char* name, int32 index, std::string* value) const;
    status_t FindPointer(const char* name, void** value) const;
    status_t FindPointer(const char* name, int32 index, void** value) const;
    status_t FindMessage(const char* name, BMessage* value) const;
    status_t FindMessage(const char* name, int32 index, BMessage* value) const;

    // The value of a field, or `fallback` when Find* would fail.
    bool GetBool(const char* name, bool fallback = false) const;
    int32 GetInt32(const char* name, int32 fallback = 0) const;
    float GetFloat(const char* name, float fallback = 0) const;
    const char* GetString(const char* name, const char* fallback = nullptr) const;
    BPoint GetPoint(const char* name, BPoint fallback = BPoint()) const;

    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplacePoint(const char* name, BPoint value);
    status_t ReplacePoint(const char* name, int32 index, BPoint value);
    status_t ReplaceRect(const char* name, BRect value);
    status_t ReplaceRect(const char* name, int32 index, BRect value);
    status_t ReplaceColor(const char* name, rgb_color value);
    status_t ReplaceColor(const char* name, int32 index, rgb_color value);
    status_t ReplaceString(const char* name, const char* value);
    status_t ReplaceString(const char* name, int32 index, const char* value);
    status_t ReplacePointer(const char* name, const void* value);
    status_t ReplacePointer(const char* name, int32 index, const void* value);
    status_t ReplaceMessage(const char* name, const BMessage* value);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* value);

    // Whether the field exists with that type (B_ANY_TYPE: any) and has that index.
    bool HasData(const char* name, type_code type, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasDouble(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasRect(const char* name, int32 index = 0) const;
    bool HasColor(const char* name, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;

    // The type and number of values of a field; B_NAME_NOT_FOUND when it is absent.
    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    // The number of fields of that type (B_ANY_TYPE: all fields).
    int32 CountNames(type_code type = B_ANY_TYPE) const;
    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0);
    status_t MakeEmpty();
    bool IsEmpty() const;

    // Delivery and replies.

    // Where a reply goes: the sender waiting synchronously, else the reply handler the
    // sender named, else the application. Not valid for a message never sent.
    BMessenger ReturnAddress() const;
    // Sends a copy of `reply` to the return address; the reply's Previous() is a copy
    // of this message and replies to it go to `replyTo`. Only one reply per message:
    // the second gives B_DUPLICATE_REPLY. B_BAD_PORT_ID when there is nowhere to reply.
    status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
    status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT);
    status_t SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout = B_INFINITE_TIMEOUT);

    // A sender waits synchronously and has had no reply yet.
    bool IsSourceWaiting() const;
    // All messages are sent within the program.
    bool IsSourceRemote() const { return false; }
    // The message reached its looper through the queue.
    bool WasDelivered() const { return fDelivered; }
    bool IsReply() const { return fIsReply; }
    // For a reply: the message it answers; otherwise null.
    const BMessage* Previous() const { return fPrevious.get(); }

private:
    friend class BLooper;
    friend class BMessenger;
    friend class LooperPort;

    struct Field;
    Field* FindField(const char* name);
    const Field* FindField(const char* name) const;

    // Puts `copy` on its way as a reply to this message and marks this one answered.
    status_t DeliverReply(std::unique_ptr<BMessage> copy, const BMessenger& replyTo);

    std::vector<Field> fFields;

    // Delivery state, set while the message is sent and handled.
    std::shared_ptr<ReplyChannel> fReplyChannel; // a synchronous sender waiting
    BMessenger fReplyTo;                         // where asynchronous replies go
    uint32 fTargetToken = 0;                     // 0: the looper's preferred handler
    bool fDelivered = false;
    bool fIsReply = false;
    bool fReplied = false;
    std::unique_ptr<BMessage> fPrevious;
};
