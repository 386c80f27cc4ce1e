#include "SpiProtection.h"

#include "SpiBlockProtection.h"
#include "SpiError.h"
#include "SpiProtectedError.h"
#include "SpiStatusRegister.h"

SpiProtection::SpiProtection(SpiStatusRegister &status, SpiBlockProtection *blocks, std::string chipName,
                             std::string refused, bool unprotect)
    : status_(status), blocks_(blocks), chipName_(std::move(chipName)), refused_(std::move(refused)),
      unprotect_(unprotect)
{
}

void SpiProtection::prepare()
{
    if (prepared_)
        return;
    if (!refused_.empty())
        throw SpiError(refused_);
    prepareStatus();
    if (blocks_)
        prepareBlocks();
    prepared_ = true;
}

void SpiProtection::prepareStatus()
{
    const uint8_t status = status_.read();
    const std::string protection = status_.protection(status);
    if (!protection.empty()) {
        if (!unprotect_)
            throw SpiProtectedError("the " + chipName_ + " refuses changes: " + protection);
        lift(static_cast<uint8_t>(status & ~(SpiStatusRegister::kWip | SpiStatusRegister::kWel)));
    }
}

void SpiProtection::prepareBlocks()
{
    const std::vector<uint8_t> bpr = blocks_->read();
    const std::string protection = blocks_->protection(bpr);
    if (protection.empty())
        return;
    if (!unprotect_)
        throw SpiProtectedError("the " + chipName_ + " refuses changes: " + protection);
    // Noted first: a clear that half took is put back as found too.
    liftedBlocks_ = bpr;
    blocks_->unlockAll();
}

void SpiProtection::lift(uint8_t kept)
{
    const SpiStatusRegister::Layout &layout = status_.layout();
    if (layout.globalBits == 0) {
        status_.write(static_cast<uint8_t>(kept & ~layout.protectBits));
        lifted_ = kept;
        return;
    }
    // The lock bit goes too (it locks the sectors' protection), and comes back with every sector
    // protected: a status write cannot protect some and not others.
    status_.write(static_cast<uint8_t>(kept & ~(layout.globalBits | layout.lockBit)));
    lifted_ = static_cast<uint8_t>(layout.globalBits | (kept & layout.lockBit));
}

void SpiProtection::restore()
{
    if (liftedBlocks_) {
        blocks_->write(*liftedBlocks_);
        liftedBlocks_.reset();
    }
    if (lifted_) {
        status_.write(*lifted_);
        lifted_.reset();
    }
    prepared_ = false;
}

void SpiProtection::restoreQuietly() noexcept
{
    try {
        restore();
    } catch (const SpiError &) {
        // Nobody is left to tell; the change path calls restore() itself to report it.
    }
}
