/*
 * Checks BMessage as a container of named, typed fields, without a looper and without a successful
 * send. Values are stored under a name and read back by name, type and index, and a failing call
 * has to report its cause as a status code. The tests also hold it to two rules: a name carries
 * one type at a time, and a copy shares nothing with its original.
 */
#include "toolkit/app/BMessage.h"

#include <gtest/gtest.h>

#include <string>

TEST(MessageTest, EveryFieldTypeRoundTrips) {
    // Only the address of this variable matters; the pointer field carries the address and not the
    // value behind it.
    int anchor = 0;
    BMessage nested(FourCC("nest"));
    nested.AddInt32("inner", 5);

    BMessage message(FourCC("full"));
    ASSERT_EQ(message.AddBool("bool", true), B_OK);
    ASSERT_EQ(message.AddInt8("int8", -8), B_OK);
    ASSERT_EQ(message.AddInt16("int16", -16), B_OK);
    ASSERT_EQ(message.AddInt32("int32", -32), B_OK);
    // The set bit lies above the low 32, so a value cut to 32 bits on the way would come back as
    // 0.
    ASSERT_EQ(message.AddInt64("int64", INT64_C(1) << 40), B_OK);
    // 1.5 and 2.25 have exact binary forms, so they can be compared with plain equality below.
    ASSERT_EQ(message.AddFloat("float", 1.5f), B_OK);
    ASSERT_EQ(message.AddDouble("double", 2.25), B_OK);
    ASSERT_EQ(message.AddPoint("point", BPoint(3, 4)), B_OK);
    ASSERT_EQ(message.AddRect("rect", BRect(1, 2, 3, 4)), B_OK);
    ASSERT_EQ(message.AddColor("color", make_color(1, 2, 3, 4)), B_OK);
    ASSERT_EQ(message.AddString("string", "text"), B_OK);
    ASSERT_EQ(message.AddPointer("pointer", &anchor), B_OK);
    ASSERT_EQ(message.AddMessage("message", &nested), B_OK);

    // The numbers, the flag and the pointers start at values other than the stored ones, so a Find
    // that returned B_OK without writing would be caught below.
    bool b = false;
    int8 i8 = 0;
    int16 i16 = 0;
    int32 i32 = 0;
    int64 i64 = 0;
    float f = 0;
    double d = 0;
    BPoint point;
    BRect rect;
    rgb_color color;
    const char* text = nullptr;
    std::string textCopy;
    void* pointer = nullptr;
    BMessage found;
    EXPECT_EQ(message.FindBool("bool", &b), B_OK);
    EXPECT_EQ(message.FindInt8("int8", &i8), B_OK);
    EXPECT_EQ(message.FindInt16("int16", &i16), B_OK);
    EXPECT_EQ(message.FindInt32("int32", &i32), B_OK);
    EXPECT_EQ(message.FindInt64("int64", &i64), B_OK);
    EXPECT_EQ(message.FindFloat("float", &f), B_OK);
    EXPECT_EQ(message.FindDouble("double", &d), B_OK);
    EXPECT_EQ(message.FindPoint("point", &point), B_OK);
    EXPECT_EQ(message.FindRect("rect", &rect), B_OK);
    EXPECT_EQ(message.FindColor("color", &color), B_OK);
    // The same field is read in both forms, as a C string pointer and as a std::string of the
    // caller's own.
    EXPECT_EQ(message.FindString("string", &text), B_OK);
    EXPECT_EQ(message.FindString("string", &textCopy), B_OK);
    EXPECT_EQ(message.FindPointer("pointer", &pointer), B_OK);
    EXPECT_EQ(message.FindMessage("message", &found), B_OK);

    EXPECT_TRUE(b);
    EXPECT_EQ(i8, -8);
    EXPECT_EQ(i16, -16);
    EXPECT_EQ(i32, -32);
    EXPECT_EQ(i64, INT64_C(1) << 40);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 2.25);
    EXPECT_EQ(point, BPoint(3, 4));
    EXPECT_EQ(rect, BRect(1, 2, 3, 4));
    EXPECT_EQ(color, make_color(1, 2, 3, 4));
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(textCopy, "text");
    EXPECT_EQ(pointer, &anchor);
    EXPECT_EQ(found.what, FourCC("nest"));
    EXPECT_EQ(found.GetInt32("inner"), 5);
    // One name for each of the 13 Add calls above.
    EXPECT_EQ(message.CountNames(), 13);
}

TEST(MessageTest, LookupErrorsLeaveTheOutputAlone) {
    BMessage message;
    message.AddInt32("count", 1);
    // A second Add under the same name and type appends, so the valid indexes of "count" are 0 and
    // 1, and 2 is the first one past the end.
    message.AddInt32("count", 2);
    message.AddString("label", "x");

    struct Case {
        const char* name;
        int32 index;
        status_t expected;
    };
    const Case cases[] = {
        {"missing", 0, B_NAME_NOT_FOUND},
        {"label", 0, B_BAD_TYPE}, // a field of another type
                                  // counts as absent
        {"count", 2, B_BAD_INDEX},
        {"count", -1, B_BAD_INDEX},
        {nullptr, 0, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        // 99 is stored nowhere in the message, so finding it unchanged shows that a failed lookup
        // writes nothing.
        int32 value = 99;
        EXPECT_EQ(message.FindInt32(c.name, c.index, &value), c.expected)
            << (c.name ? c.name : "null") << "[" << c.index << "]";
        EXPECT_EQ(value, 99);
        // Replace fails with the same codes as Find. It neither creates a missing field nor
        // appends when the index is one past the end.
        EXPECT_EQ(message.ReplaceInt32(c.name, c.index, 5), c.expected);
    }
    // The first value fixes the type of a name, so a string cannot join the numbers.
    EXPECT_EQ(message.AddString("count", "clash"), B_BAD_TYPE);
    EXPECT_EQ(message.AddString("null", nullptr), B_BAD_VALUE);
    // The Get calls return no status. A field of another type gives the caller's default, just as
    // a missing one would.
    EXPECT_EQ(message.GetInt32("label", -1), -1);
    EXPECT_STREQ(message.GetString("count", "fallback"), "fallback");
}

TEST(MessageTest, IndexedValuesCanBeReplacedAndRemoved) {
    BMessage message;
    for (int32 i = 0; i < 3; ++i)
        message.AddInt32("list", i * 10);
    message.AddString("name", "a");

    int32 value = 0;
    ASSERT_EQ(message.FindInt32("list", 2, &value), B_OK);
    EXPECT_EQ(value, 20);
    ASSERT_EQ(message.ReplaceInt32("list", 1, 11), B_OK);
    ASSERT_EQ(message.ReplaceString("name", "b"), B_OK);
    EXPECT_STREQ(message.GetString("name"), "b");

    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("list", &type, &count), B_OK);
    EXPECT_EQ(type, B_INT32_TYPE);
    EXPECT_EQ(count, 3);

    // The list is 0, 11, 20 after the replacement. Removing index 0 moves the rest down to 11, 20,
    // so 11 is now found at index 0 and index 2 no longer exists.
    ASSERT_EQ(message.RemoveData("list", 0), B_OK);
    ASSERT_EQ(message.FindInt32("list", 0, &value), B_OK);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(message.RemoveData("list", 5), B_BAD_INDEX);

    EXPECT_TRUE(message.HasInt32("list", 1));
    EXPECT_FALSE(message.HasInt32("list", 2));
    // The name exists but holds a string. A typed query needs both to match, while B_ANY_TYPE
    // below asks for the name alone.
    EXPECT_FALSE(message.HasInt32("name"));
    EXPECT_TRUE(message.HasData("name", B_ANY_TYPE));
    EXPECT_EQ(message.CountNames(B_INT32_TYPE), 1);
    EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);

    // Removes the whole list in one call, so the second call finds no such name. "name" is still
    // there, which is why the message is not yet empty.
    EXPECT_EQ(message.RemoveName("list"), B_OK);
    EXPECT_EQ(message.RemoveName("list"), B_NAME_NOT_FOUND);
    EXPECT_FALSE(message.IsEmpty());
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.CountNames(), 0);
}

TEST(MessageTest, RemovingTheLastValueRemovesTheField) {
    BMessage message;
    message.AddFloat("only", 1);
    ASSERT_EQ(message.RemoveData("only"), B_OK);
    EXPECT_EQ(message.GetInfo("only", nullptr), B_NAME_NOT_FOUND);
    // The name is free again for another type.
    EXPECT_EQ(message.AddString("only", "now a string"), B_OK);
}

TEST(MessageTest, CopiesAreDeepAndUnsent) {
    BMessage inner(FourCC("innr"));
    inner.AddString("word", "before");
    BMessage original(FourCC("orig"));
    original.AddString("text", "one");
    // The nested message is copied at this point, so the later change of `inner` to "after" must
    // not reach the "before" stored here.
    original.AddMessage("inner", &inner);

    BMessage copy(original);
    // The changes go to the copy and to the source of the nested message, but the checks read the
    // original. Shared storage would show up there.
    copy.ReplaceString("text", "two");
    inner.ReplaceString("word", "after");
    BMessage replacement(FourCC("repl"));
    copy.ReplaceMessage("inner", &replacement);

    EXPECT_STREQ(original.GetString("text"), "one");
    BMessage found;
    ASSERT_EQ(original.FindMessage("inner", &found), B_OK);
    EXPECT_EQ(found.what, FourCC("innr"));
    EXPECT_STREQ(found.GetString("word"), "before");

    BMessage assigned;
    assigned = original;
    EXPECT_EQ(assigned.what, FourCC("orig"));
    // A message that was never sent has no sender: there is nobody waiting, no return address and
    // no earlier message, so a reply has nowhere to go and fails.
    EXPECT_FALSE(assigned.WasDelivered());
    EXPECT_FALSE(assigned.IsReply());
    EXPECT_FALSE(assigned.IsSourceWaiting());
    EXPECT_EQ(assigned.Previous(), nullptr);
    EXPECT_FALSE(assigned.ReturnAddress().IsValid());
    EXPECT_EQ(assigned.SendReply(FourCC("nope")), B_BAD_PORT_ID);
}
