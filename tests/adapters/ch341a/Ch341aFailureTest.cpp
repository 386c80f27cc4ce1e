// What the user is told when the adapter is missing, locked, taken or pulled out, and that a
// transfer cut short claims nothing.
#include "Ch341aFixture.h"
#include "Ch341aUsb.h"
#include "LibusbBulkPipe.h"
#include "UsbError.h"

#include <libusb.h>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

std::string messageOf(const UsbError &error)
{
    return error.what();
}

class Ch341aUnplugTest : public Ch341aFixture {
protected:
    void SetUp() override
    {
        socket = &insert("24C256");
        socket->fill(0x00);
    }

    // Runs the operation and returns the error it raised; fails when it raised none or a refusal.
    std::string failureOf(const std::function<void()> &operation)
    {
        try {
            operation();
        } catch (const NoAcknowledge &refused) {
            ADD_FAILURE() << "a pulled cable reported as a refusal: " << refused.what();
        } catch (const I2cError &error) {
            return error.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    SimChip *socket = nullptr;
};

} // namespace

TEST_F(Ch341aUnplugTest, APageWriteCutBetweenItsPacketsStoresNothingAndSaysSo)
{
    chip->unplugAfter(1);
    const std::string message = failureOf([&] { write(0x50, Bytes(66, 0x42)); });
    EXPECT_THAT(message, HasSubstr("unplugged"));
    EXPECT_THAT(message, HasSubstr("did not complete"));
    EXPECT_THAT(message, HasSubstr("plug it in again"));
    EXPECT_EQ(chip->outPackets(), 1u);
    EXPECT_EQ(socket->writeCycles(), 0u) << "no STOP reached the chip, so it wrote nothing";
    EXPECT_EQ(socket->byteAt(0), 0x00);
    EXPECT_THAT(failureOf([&] { write(0x50, {}); }), HasSubstr("unplugged")) << "and it stays gone";
}

TEST_F(Ch341aUnplugTest, AReadCutBeforeItsAnswerDeliversNothing)
{
    socket->fill(0x77);
    chip->unplugAfter(1);
    Bytes room(8, 0x11);
    Bytes word{0x00, 0x00};
    I2cMessage messages[] = {{0x50, false, word.data(), word.size()}, {0x50, true, room.data(), room.size()}};
    EXPECT_THAT(failureOf([&] { master.transfer(messages, 2); }), HasSubstr("unplugged"));
    EXPECT_EQ(room, Bytes(8, 0x11));
}

TEST(Ch341aErrorsTest, EachFailureNamesItsRemedy)
{
    const std::vector<std::string> two = {"bus 1 port 4.2", "bus 3 port 1"};
    struct Case {
        std::string message;
        std::vector<const char *> parts;
    };
    const std::vector<Case> cases = {
        {messageOf(Ch341aUsb::errors().notFound()), {"no CH341A found", "1a86:5512", "plug it in", "jumper"}},
        {messageOf(Ch341aUsb::errors().several(two)), {"bus 1 port 4.2, bus 3 port 1", "choose one"}},
        {messageOf(Ch341aUsb::errors().notAt("bus 2 port 1", two)), {"no CH341A at bus 2 port 1", "bus 1 port 4.2"}},
        {messageOf(Ch341aUsb::errors().permissionDenied("/dev/bus/usb/001/005", "plugdev")),
         {"/dev/bus/usb/001/005", "60-kavlet-ch341a.rules", "README", "group plugdev"}},
        {messageOf(Ch341aUsb::errors().busy("bus 1 port 4")), {"in use by another program", "close that program"}},
        {messageOf(Ch341aUsb::errors().timedOut("bus 1 port 4", std::chrono::milliseconds(1200))),
         {"1200 ms", "did not complete", "plug it in again"}},
    };
    for (const Case &c : cases) {
        for (const char *part : c.parts)
            EXPECT_THAT(c.message, HasSubstr(part));
    }
    EXPECT_THAT(messageOf(Ch341aUsb::errors().permissionDenied("/dev/bus/usb/001/005", "root")),
                ::testing::Not(HasSubstr("group"))) << "joining root is no remedy";
}

TEST(LibusbBulkPipeTest, LibusbFailuresBecomeTheErrorsTheUserCanActOn)
{
    const std::string at = "bus 1 port 4";
    EXPECT_EQ(messageOf(LibusbBulkPipe::error(Ch341aUsb::errors(), LIBUSB_ERROR_ACCESS, at, "open it", "/nonexistent/usb/001/005")),
              messageOf(Ch341aUsb::errors().permissionDenied("/nonexistent/usb/001/005", "")));
    EXPECT_EQ(messageOf(LibusbBulkPipe::error(Ch341aUsb::errors(), LIBUSB_ERROR_BUSY, at, "claim its interface")),
              messageOf(Ch341aUsb::errors().busy(at)));
    EXPECT_EQ(messageOf(LibusbBulkPipe::error(Ch341aUsb::errors(), LIBUSB_ERROR_NO_DEVICE, at, "answer")),
              messageOf(Ch341aUsb::errors().unplugged(at)));
    EXPECT_THAT(messageOf(LibusbBulkPipe::error(Ch341aUsb::errors(), LIBUSB_ERROR_PIPE, at, "answer")),
                HasSubstr("failed to answer (" + std::string(libusb_strerror(LIBUSB_ERROR_PIPE)) + ")"));
}
