#include "ChangePlanner.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace {

using std::chrono::microseconds;

// One way to change part of a chip and what it costs: the datasheet's longest time first, then
// the bytes it erases (none erased that need not be), then its steps.
struct Option {
    microseconds time{0};
    uint64_t erased = 0;
    std::vector<ChangeStep> steps;

    bool shorterThan(const Option &other) const
    {
        return std::make_tuple(time, erased, steps.size())
               < std::make_tuple(other.time, other.erased, other.steps.size());
    }
    void append(const Option &other)
    {
        time += other.time;
        erased += other.erased;
        steps.insert(steps.end(), other.steps.begin(), other.steps.end());
    }
};

class Plan {
public:
    Plan(const MemoryGeometry &geometry, const std::vector<uint8_t> &chip, const std::vector<uint8_t> &target)
        : geometry_(geometry), chip_(chip), target_(target)
    {
    }

    std::vector<ChangeStep> steps() const
    {
        if (!geometry_.needsErase())
            return replacedInPlace();
        // A non-uniform chip region by region, each with the erase types valid there.
        const std::vector<EraseRegion> regions = geometry_.regions.empty()
                                                     ? std::vector<EraseRegion>{{0, geometry_.size, geometry_.eraseTypes}}
                                                     : geometry_.regions;
        Option blocks;
        bool blocksFit = true;
        for (const EraseRegion &region : regions) {
            const std::vector<EraseType> types = usable(region);
            blocksFit = blocksFit && !types.empty();
            for (uint32_t address = region.start; blocksFit && address < region.start + region.size;
                 address += types.back().size)
                blocks.append(best(types, types.size() - 1, address, region.start + region.size));
        }
        if (geometry_.chipEraseTime.count() == 0) {
            if (!blocksFit)
                throw std::logic_error("no erase command fits this chip");
            return blocks.steps;
        }
        const Option chip = erasedFirst({ChangeStep::Action::EraseChip, 0, geometry_.size}, geometry_.chipEraseTime);
        return !blocksFit || chip.shorterThan(blocks) ? chip.steps : blocks.steps;
    }

private:
    // A memory whose programs replace bytes, and which may erase the whole chip at once (a
    // 93Cxx's ERAL), or fill it with one page (its WRAL), where that is shorter than writing the words.
    std::vector<ChangeStep> replacedInPlace() const
    {
        Option best = inPlace(0, geometry_.size);
        if (geometry_.chipEraseTime.count() > 0) {
            const Option chip =
                erasedFirst({ChangeStep::Action::EraseChip, 0, geometry_.size}, geometry_.chipEraseTime);
            best = chip.shorterThan(best) ? chip : best;
        }
        if (geometry_.chipFillTime.count() > 0 && repeatsFirstPage()) {
            Option fill;
            fill.time = geometry_.chipFillTime;
            fill.steps.push_back({ChangeStep::Action::FillChip, 0, geometry_.size});
            best = fill.shorterThan(best) ? fill : best;
        }
        return best.steps;
    }

    // Whether every page of the target holds what its first page holds.
    bool repeatsFirstPage() const
    {
        const uint32_t page = geometry_.pageSize;
        if (geometry_.size % page != 0)
            return false;
        for (uint32_t address = page; address < geometry_.size; address += page) {
            if (!std::equal(target_.data(), target_.data() + page, target_.data() + address))
                return false;
        }
        return true;
    }

    // The region's erase types that fit it: each larger block made of whole smaller ones, none
    // larger than the region or reaching across its edges.
    std::vector<EraseType> usable(const EraseRegion &region) const
    {
        std::vector<EraseType> types;
        for (const EraseType &type : region.eraseTypes) {
            const bool fits = type.size > 0 && type.size <= region.size && type.size % geometry_.pageSize == 0
                              && region.start % type.size == 0
                              && (region.size % type.size == 0 || region.start + region.size == geometry_.size);
            if (fits && (types.empty() || type.size % types.back().size == 0))
                types.push_back(type);
        }
        return types;
    }

    // The block of types[level] at address, erased whole or left to its parts.
    Option best(const std::vector<EraseType> &types, size_t level, uint32_t address, uint32_t regionEnd) const
    {
        const EraseType &type = types[level];
        const uint32_t end = std::min(address + type.size, regionEnd);
        const Option whole = erasedFirst({ChangeStep::Action::Erase, address, end - address}, type.maxTime);
        if (level == 0)
            return clearsBitsOnly(address, end) ? inPlace(address, end) : whole;
        Option parts;
        for (uint32_t part = address; part < end; part += types[level - 1].size)
            parts.append(best(types, level - 1, part, regionEnd));
        return whole.shorterThan(parts) ? whole : parts;
    }

    // Programs the pages whose target differs from the chip (all of them when it is unknown).
    Option inPlace(uint32_t from, uint32_t to) const
    {
        Option option;
        for (uint32_t page = from; page < to; page += geometry_.pageSize) {
            const uint32_t end = std::min(page + geometry_.pageSize, to);
            if (chip_.empty() || !std::equal(target_.data() + page, target_.data() + end, chip_.data() + page))
                program(option, page, end);
        }
        return option;
    }

    // The erase, then the pages of its range whose target is not all FF.
    Option erasedFirst(const ChangeStep &erase, microseconds eraseTime) const
    {
        Option option;
        option.time = eraseTime;
        option.erased = erase.size;
        option.steps.push_back(erase);
        for (uint32_t page = erase.address; page < erase.end(); page += geometry_.pageSize) {
            const uint32_t end = std::min(page + geometry_.pageSize, erase.end());
            if (!std::all_of(target_.data() + page, target_.data() + end, [](uint8_t value) { return value == 0xFF; }))
                program(option, page, end);
        }
        return option;
    }

    void program(Option &option, uint32_t page, uint32_t end) const
    {
        option.time += geometry_.pageTime;
        option.steps.push_back({ChangeStep::Action::Program, page, end - page});
    }

    // Whether programming alone gets there: the target keeps a 1 only where the chip has one.
    bool clearsBitsOnly(uint32_t from, uint32_t to) const
    {
        if (chip_.empty())
            return false;
        for (uint32_t address = from; address < to; ++address) {
            if ((chip_[address] & target_[address]) != target_[address])
                return false;
        }
        return true;
    }

    const MemoryGeometry &geometry_;
    const std::vector<uint8_t> &chip_;
    const std::vector<uint8_t> &target_;
};

} // namespace

std::vector<ChangeStep> ChangePlanner::plan(const MemoryGeometry &geometry, const std::vector<uint8_t> &chip,
                                            const std::vector<uint8_t> &target)
{
    if (target.size() != geometry.size || (!chip.empty() && chip.size() != geometry.size) || geometry.pageSize == 0)
        throw std::logic_error("a change is planned for the chip's whole size");
    return Plan(geometry, chip, target).steps();
}

uint32_t ChangePlanner::pages(const MemoryGeometry &geometry)
{
    return (geometry.size + geometry.pageSize - 1) / geometry.pageSize;
}

uint32_t ChangePlanner::programs(const std::vector<ChangeStep> &steps)
{
    return static_cast<uint32_t>(std::count_if(steps.begin(), steps.end(),
                                               [](const ChangeStep &step) { return step.action == ChangeStep::Action::Program; }));
}

std::vector<AddressRange> ChangePlanner::touched(const std::vector<ChangeStep> &steps)
{
    std::vector<AddressRange> ranges;
    for (const ChangeStep &step : steps)
        ranges.push_back({step.address, step.size});
    std::sort(ranges.begin(), ranges.end(),
              [](const AddressRange &a, const AddressRange &b) { return a.address < b.address; });
    std::vector<AddressRange> merged;
    for (const AddressRange &range : ranges) {
        if (!merged.empty() && range.address <= merged.back().end()) {
            const uint32_t end = std::max(merged.back().end(), range.end());
            merged.back().size = end - merged.back().address;
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}
