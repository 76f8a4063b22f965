// Text fields: what we send always ends inside its field; what we read is taken
// within the field's bound, also when the peer filled it without a terminator.

#include <gtest/gtest.h>

#include <string>

#include "WireFixtures.h"
#include "wire/Framing.h"
#include "wire/RecordLayouts.h"

namespace {

using namespace nox;
using namespace nox::test;

TEST(FixedText, AssignCutsToOneByteLessThanTheFieldAndZeroFillsTheRest) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"", ""},
        {"anna", "anna"},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'b'), std::string(31, 'b')},
        {std::string(40, 'c'), std::string(31, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        FixedText<32> field;
        field.bytes.fill('x');
        field.assign(c.text);
        EXPECT_EQ(field.str(), c.stored);
        for (std::size_t i = c.stored.size(); i < field.bytes.size(); ++i) {
            EXPECT_EQ(field.bytes[i], '\0') << "byte " << i;
        }
    }
}

TEST(FixedText, LoginOfFortyCharactersGoesOutAsThirtyOneAndAZero) {
    const std::string login = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    ASSERT_EQ(login.size(), 40u);
    const Packet packet = wire::makePacket(RecordType::LoginReq, LoginReq{FixedText<32>::of(login), {}, 0});
    wire::FrameBytes out;
    ASSERT_EQ(wire::encodeFrame(packet, wire::Peer::Console, out).status, wire::SendStatus::Ready);
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 4 + 32), cat({field(login.substr(0, 31), 31), {0}}));
}

TEST(FixedText, FieldReadFromTheWireEndsAtItsBoundWithoutATerminator) {
    struct Case {
        const char* what;
        Bytes login;  // the 32 bytes of the field as the gateway sends them
        std::string read;
    };
    const Case cases[] = {
        {"full field", repeat(32, 'z'), std::string(32, 'z')},
        {"terminated", field("ewa", 32), "ewa"},
        {"zero inside, bytes after it", cat({field("ewa", 4), repeat(28, 'q')}), "ewa"},
        {"empty", repeat(32, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The privileges right after the field must not bleed into the login.
        test::ScriptedSource source(cat({le32(RecordType::UserListEntry), c.login, le32(0x41414141), le32(0), le32(0)}));
        Packet packet;
        ASSERT_EQ(wire::readFrame(source, wire::Peer::Console, packet).status, wire::FrameStatus::Record);
        const UserListEntry entry = wire::decodeBody<UserListEntry>(packet);
        EXPECT_EQ(entry.login.str(), c.read);
        EXPECT_EQ(entry.privileges.level, 0x41414141u);
    }
}

}  // namespace
