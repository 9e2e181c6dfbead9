// The C interface and the factory: creation by class identifier, texts owned by the library,
// booleans and refused arguments.
#include "TestSupport.h"
#include "brovo/brovo_c.h"
#include "capi_host.h"
#include "sim/ReaderSim.h"

#include <cstring>
#include <gtest/gtest.h>

namespace brovo {
namespace {

using sim::Fault;

const std::string kKey = "FFFFFFFFFFFF";

TEST(Factory, CreatesTheControlByItsClassIdentifierOnly) {
    // Only the class identifier yields a control; the interface and type library identifiers, an
    // empty text and a form with an opening brace but no closing one all give null.
    EXPECT_NE(CreateControl(kClassId), nullptr);
    EXPECT_NE(CreateControl("24e77eda-3b73-4190-9b3c-857734d4b69c"), nullptr);
    EXPECT_EQ(CreateControl(kInterfaceId), nullptr);
    EXPECT_EQ(CreateControl(kTypeLibraryId), nullptr);
    EXPECT_EQ(CreateControl(""), nullptr);
    EXPECT_EQ(CreateControl("{24E77EDA-3B73-4190-9B3C-857734D4B69C"), nullptr);
}

TEST(Factory, CIdentifiersAreTheClassOnes) {
    EXPECT_STREQ(BROVO_CLASS_ID, kClassId);
    EXPECT_STREQ(BROVO_TYPE_LIBRARY_ID, kTypeLibraryId);
    EXPECT_STREQ(BROVO_INTERFACE_ID, kInterfaceId);
    EXPECT_STREQ(BROVO_EVENT_INTERFACE_ID, kEventInterfaceId);
    // The braced lower-case form is accepted by the C entry point, while null and the interface
    // identifier give null.
    brovo_control* control = brovo_create("{24e77eda-3b73-4190-9b3c-857734d4b69c}");
    EXPECT_NE(control, nullptr);
    brovo_destroy(control);
    EXPECT_EQ(brovo_create(BROVO_INTERFACE_ID), nullptr);
    EXPECT_EQ(brovo_create(nullptr), nullptr);
}

TEST(CHost, CreatesTheControlAndReadsACard) {
    sim::ReaderSim reader;
    char card[16] = {};
    // The C host copies at most 15 characters into the 16-byte buffer and returns the method's own
    // status, here 0.
    EXPECT_EQ(c_host_reads_card(reader.path().c_str(), card, sizeof card), 0);
    EXPECT_STREQ(card, "1A2B3C4D");
}

class CInterface : public ::testing::Test {
protected:
    void SetUp() override {
        control = brovo_create(BROVO_CLASS_ID);
        ASSERT_NE(control, nullptr);
        // Every test in this fixture goes through port 2, so the reader's path is put in the table
        // before any call.
        brovo_set_port_path(control, 2, reader.path().c_str());
    }
    void TearDown() override {
        brovo_destroy(control);
        // Destroying the control must leave the simulator's own descriptor as the only one and no
        // lock held.
        EXPECT_TRUE(test::portClosed(reader.path()));
    }

    sim::ReaderSim reader;
    brovo_control* control = nullptr;
};

TEST_F(CInterface, PortTable) {
    char* path = brovo_port_path(control, 2);
    EXPECT_EQ(std::string(path), reader.path());
    brovo_string_free(path);
    brovo_clear_port_paths(control);
    path = brovo_port_path(control, 2);
    // After the table is cleared, port 2 falls back to its default device path.
    EXPECT_STREQ(path, "/dev/ttyS1");
    brovo_string_free(path);
    // A null path is refused with -1 rather than stored.
    EXPECT_EQ(brovo_set_port_path(control, 2, nullptr), -1);
}

TEST_F(CInterface, ExchangeHandsBackALibraryText) {
    char* getdata = nullptr;
    reader.scriptReply(sim::bytesOf("07 00 04 00 A1 B2 C3 D5 01"));
    EXPECT_EQ(brovo_Com_All(control, 2, 57600, 100, "2026", &getdata), 0);
    ASSERT_NE(getdata, nullptr);
    // The text handed back is the scripted reply without its first and last bytes.
    EXPECT_STREQ(getdata, "000400A1B2C3D5");
    char* first = getdata;
    // A silent device: the exchange empties Getdata_Com, so a new (empty) text comes back and
    // the host still owns the first.
    reader.injectFault(Fault::Silent);
    EXPECT_EQ(brovo_Com_All(control, 2, 57600, 100, "2026", &getdata), -1);
    ASSERT_NE(getdata, nullptr);
    EXPECT_NE(getdata, first);
    EXPECT_STREQ(getdata, "");
    brovo_string_free(first);
    brovo_string_free(getdata);
}

// The host's pointer points at the host's own stack text, so the library must neither free it nor
// replace it when the call fails without producing data.
TEST_F(CInterface, ATextThatIsNotWrittenStaysTheHosts) {
    char hostText[] = "host's own";
    char* block = hostText;
    reader.injectFault(Fault::Silent, -1);
    EXPECT_EQ(brovo_Read_ShuJu(control, 2, 1, 1, &block), -3);
    // After a -3 failure the pointer is left exactly as the host passed it.
    EXPECT_EQ(block, hostText);
}

TEST_F(CInterface, BooleansAreAutomationBooleans) {
    EXPECT_EQ(brovo_Ren_Zhen(control, 2, BROVO_TRUE, 1, kKey.c_str()), 0);
    EXPECT_EQ(brovo_Ren_Zhen(control, 2, BROVO_FALSE, 1, kKey.c_str()), 0);
    const std::size_t sent = reader.requests().size();
    char* card = nullptr;
    // Plain 1 and 2 are refused with -1; only the two boolean constants are accepted.
    EXPECT_EQ(brovo_Ren_Zhen(control, 2, 1, 1, kKey.c_str()), -1);
    EXPECT_EQ(brovo_Read_Card_Ren_Zhen(control, 2, 2, 1, kKey.c_str(), &card), -1);
    // The refused call leaves the card output null, so there is nothing for the host to free.
    EXPECT_EQ(card, nullptr);
    reader.settle();
    // The request count is unchanged after settling, so the refused calls sent nothing.
    EXPECT_EQ(reader.requests().size(), sent);
    const auto data = reader.requestData();
    // The first two requests come from the two accepted calls and differ only in the byte chosen
    // by the boolean.
    EXPECT_EQ(data.at(0), "066001" + kKey);
    EXPECT_EQ(data.at(1), "066101" + kKey);
}

TEST_F(CInterface, StoredValueRoundTrip) {
    // Sector 6 is prepared with type 200 and unit ABCDEF. The write and read that follow must see
    // the same record through the C layer.
    EXPECT_EQ(brovo_Open_Card(control, 2, 6, 200, "ABCDEF", kKey.c_str()), 0);
    int32_t counter = -1;
    EXPECT_EQ(brovo_Write_IC_Card(control, 2, kKey.c_str(), 6, 4321, &counter), 0);
    EXPECT_EQ(counter, 1);
    char* unit = nullptr;
    char* card = nullptr;
    int32_t value = 0, type = 0, count = 0;
    EXPECT_EQ(
        brovo_Read_Card_Qian(control, 2, 6, kKey.c_str(), &unit, &value, &type, &count, &card), 0);
    EXPECT_STREQ(unit, "ABCDEF");
    EXPECT_STREQ(card, "1A2B3C4D");
    EXPECT_EQ(value, 4321);
    EXPECT_EQ(type, 200);
    EXPECT_EQ(count, 1);
    brovo_string_free(unit);
    brovo_string_free(card);
    // End_Card accepts a null unit text.
    EXPECT_EQ(brovo_End_Card(control, 2, 6, nullptr, kKey.c_str()), 0);
}

TEST_F(CInterface, NullArgumentsAreRefusedWithTheMethodsCode) {
    char* text = nullptr;
    int32_t number = 0;
    // For Com_All and Com_All_343, a null control, input text or output pointer gives -99.
    EXPECT_EQ(brovo_Com_All(nullptr, 2, 57600, 10, "2026", &text), -99);
    EXPECT_EQ(brovo_Com_All(control, 2, 57600, 10, nullptr, &text), -99);
    EXPECT_EQ(brovo_Com_All(control, 2, 57600, 10, "2026", nullptr), -99);
    EXPECT_EQ(brovo_Com_All_343(control, 0x37, 2, 38400, nullptr, 10, "", &text), -99);
    EXPECT_EQ(brovo_Read_Card(nullptr, 2, &text), -1);
    // The other methods refuse a null output with -1.
    EXPECT_EQ(brovo_Write_IC_Card(control, 2, kKey.c_str(), 1, 5, nullptr), -1);
    EXPECT_EQ(
        brovo_Read_Card_Qian(control, 2, 1, kKey.c_str(), &text, &number, nullptr, &number, &text),
        -1);
    // No refused call writes a text into the output.
    EXPECT_EQ(text, nullptr);
    reader.settle();
    // Settling first makes sure no request from these calls could still be in flight when the list
    // is checked.
    EXPECT_TRUE(reader.requests().empty());
}

TEST_F(CInterface, TraceReachesTheHost) {
    std::vector<std::string> lines;
    // A lambda without captures converts to a plain function pointer, which is what the C callback
    // needs; the vector travels as the context pointer.
    brovo_set_trace(
        control,
        [](void* context, const char* line) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
        },
        &lines);
    char* getdata = nullptr;
    brovo_Com_All(control, 2, 57600, 100, "2026", &getdata);
    brovo_string_free(getdata);
    // One exchange produces exactly three trace lines.
    EXPECT_EQ(lines.size(), 3u);
    brovo_set_trace(control, nullptr, nullptr);
    getdata = nullptr;
    brovo_Com_All(control, 2, 57600, 100, "2026", &getdata);
    brovo_string_free(getdata);
    // With the callback set back to null, a second exchange adds no lines.
    EXPECT_EQ(lines.size(), 3u);
}

} // namespace
} // namespace brovo
