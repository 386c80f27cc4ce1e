// The CH347 over libusb and usbfs as on a real machine, against the model behind an emulated
// device of each form (umockdev): the interface claimed (2 on a CH347T, 4 on a CH347F, any
// other refused as usbfs refuses it), the firmware read, both buses, and a pulled cable.
#include "Ch347I2cMaster.h"
#include "Ch347Setup.h"
#include "Ch347SpiMaster.h"
#include "Ch347Usb.h"
#include "LibusbBulkPipe.h"
#include "SimByteBus.h"
#include "SimCh347.h"
#include "SimChip.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlash.h"
#include "UmockdevUsb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

struct Form {
    Ch347Usb::Model model;
    UmockdevUsb::Device (*device)();
};

void PrintTo(const Form &form, std::ostream *out)
{
    *out << Ch347Usb::device(form.model).name;
}

class Ch347UsbTest : public ::testing::TestWithParam<Form> {
protected:
    Ch347UsbTest() : usb(GetParam().device()) {}

    Ch347Usb::Model model() const { return GetParam().model; }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::shared_ptr<SimCh347> far = std::make_shared<SimCh347>(bus, SimCh347::Options{GetParam().model, 0x0341});
    std::shared_ptr<SimSpiFlash> flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    UmockdevUsb usb;
};

} // namespace

TEST_P(Ch347UsbTest, TheBoardIsFoundClaimedAndBothBusesWorkThroughUsbfs)
{
    far->spi().insert(flash);
    SimChip &eeprom = *bus->insertChip(SimChip::create("24C02"));
    eeprom.setByte(3, 0xA7);
    usb.plug(4, far);
    EXPECT_EQ(LibusbBulkPipe::list(Ch347Usb::device(model())), std::vector<std::string>{"bus 1 port 4"});
    auto pipe = std::make_shared<LibusbBulkPipe>(Ch347Usb::device(model()));
    EXPECT_TRUE(usb.claimed());
    EXPECT_EQ(Ch347Setup::prepare(*pipe, model()), 0x0341);
    EXPECT_EQ(far->pinsSet(), model() == Ch347Usb::Model::F);

    Ch347SpiMaster spi(pipe, model(), 0);
    EXPECT_EQ(SpiFlash::readJedecId(spi), (std::array<uint8_t, 3>{0xEF, 0x40, 0x16}));
    for (std::size_t at = 0; at < 8192; ++at)
        flash->memory()[at] = static_cast<uint8_t>(at * 11);
    const std::vector<uint8_t> read = spi.run({{{0x03, 0, 0, 0}, 8192}}).at(0);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), flash->memory().begin()));

    Ch347I2cMaster i2c(pipe, model(), 0x0341, 400);
    uint8_t offset = 3, byte = 0;
    I2cMessage messages[] = {{0x50, false, &offset, 1}, {0x50, true, &byte, 1}};
    i2c.transfer(messages, 2);
    EXPECT_EQ(byte, 0xA7);
    EXPECT_EQ(far->faults(), std::vector<std::string>{});
    EXPECT_EQ(far->spi().faults(), std::vector<std::string>{});
}

TEST_P(Ch347UsbTest, TheOtherFormsIdsFindNothingAndItsInterfaceIsNotClaimed)
{
    usb.plug(4, far);
    const Ch347Usb::Model other = model() == Ch347Usb::Model::T ? Ch347Usb::Model::F : Ch347Usb::Model::T;
    EXPECT_EQ(LibusbBulkPipe::list(Ch347Usb::device(other)), std::vector<std::string>{});
    UsbDevice wrongInterface = Ch347Usb::device(model());
    wrongInterface.interface = Ch347Usb::device(other).interface;
    EXPECT_THROW(LibusbBulkPipe{wrongInterface}, UsbError);
    EXPECT_FALSE(usb.claimed());
}

TEST_P(Ch347UsbTest, ACablePulledDuringAReadIsAnSpiErrorWithItsRemedy)
{
    far->spi().insert(flash);
    usb.plug(4, far);
    Ch347SpiMaster spi(std::make_shared<LibusbBulkPipe>(Ch347Usb::device(model())), model(), 0);
    spi.run({{{0x05}, 1}});
    far->unplugAfter(4);
    try {
        spi.run({{{0x03, 0, 0, 0}, 65536}, {{0x03, 1, 0, 0}, 65536}, {{0x03, 2, 0, 0}, 65536}});
        ADD_FAILURE() << "the read went through";
    } catch (const SpiError &error) {
        EXPECT_THAT(error.what(), HasSubstr("unplugged"));
        EXPECT_THAT(error.what(), HasSubstr("plug it in again"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, Ch347UsbTest,
                         ::testing::Values(Form{Ch347Usb::Model::T, &UmockdevUsb::ch347t},
                                           Form{Ch347Usb::Model::F, &UmockdevUsb::ch347f}),
                         [](const ::testing::TestParamInfo<Form> &info) {
                             return Ch347Usb::device(info.param.model).name;
                         });

// libusb has to meet the testbed instead of the machine's devices, so no real adapter is touched.
int main(int argc, char **argv)
{
    if (!UmockdevUsb::preloadOrRestart(argv))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
