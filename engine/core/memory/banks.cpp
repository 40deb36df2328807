#include "engine/core/memory/banks.h"

#include "engine/core/memory/flash.h"
#include "engine/core/memory/memory.h"

namespace korvane {

uint32_t Hp49Mode;
uint32_t LowBank;
uint32_t HighBank;
uint8_t* LowBankPointer;
uint8_t* HighBankPointer;
uint8_t FlashWriteEnable;

const uint8_t* RomLocate(uint32_t address)
{
    if (Hp49Mode)
        return ((address & 0x40000) ? HighBankPointer : LowBankPointer) + (address & 0x3FFFF);
    return Modules[ModuleRom].Buffer + (address & 0xFFFFF);
}

namespace {

constexpr uint32_t UnderBankSwitcher = (1u << ModuleIo) | (1u << ModuleRam) | (1u << ModuleBankSwitcher);

// The pages of a window, 0x40 from first: where the plain ROM answers (the
// only access whose fetch is RomFetchPage, reading its pages plainly and
// writing none), the bank's pages follow one another from its pointer; any
// other page (under the I/O window, RAM, a port, the bank switcher, or the
// ROM through the flash functions), and every page without a ROM buffer, is
// recomputed through its functions. The bank pointer walks on a page at a
// time, which costs the loop less than forming each page's address.
void FillWindow(unsigned first, const uint8_t* bank)
{
    if (!bank) {
        RecomputeFetchPointers(first, 0x40);
        return;
    }
    for (unsigned page = first; page < first + 0x40; ++page, bank += PageSize) {
        if (Memory.BySet.FetchPage[Memory.Pages.Modules[page]] == &RomFetchPage) {
            Memory.Pages.Fetch[page] = bank;
            Memory.Pages.Read[page] = bank;
            Memory.Pages.Write[page] = nullptr;
        } else {
            RecomputeFetchPointers(page, 1);
        }
    }
    ForgetDecodedPages(first, 0x40);
}

// A bank and its pointer, and its two windows: at first and 0x80 pages on.
void ShowBank(uint32_t& number, uint8_t*& pointer, uint32_t bank, unsigned first)
{
    number = bank;
    uint8_t* rom = Modules[ModuleRom].Buffer;
    if (rom)
        pointer = rom + bank * BankNibbles;
    FillWindow(first, rom ? pointer : nullptr);
    FillWindow(first + 0x80, rom ? pointer : nullptr);
}

void ShowLowBank(uint32_t bank)
{
    ShowBank(LowBank, LowBankPointer, bank & 3, 0x00);
}

void ShowHighBank(uint32_t bank)
{
    ShowBank(HighBank, HighBankPointer, bank & 15, 0x40);
}

// The bank switcher decodes its own address: bits 5-6 pick the low bank,
// bits 1-4 the high bank.
constexpr uint32_t SwitcherBankBits = 0x7E;
// Bit 0, which no switcher address's bank bits hold.
constexpr uint32_t PagesDue = 1;

// The bank bits of the banks that fetch shows, so that a selection of the
// same banks costs one comparison; or PagesDue, when the next selection
// recomputes every page whichever banks it picks.
uint32_t ShownBanks = PagesDue;

// A bank set by its number (a register, a reset) leaves a due recompute due:
// it fills only its own windows.
void NoteShownBanks()
{
    if (ShownBanks != PagesDue)
        ShownBanks = LowBank << 5 | HighBank << 1;
}

// A window whose bank stays would get the pages it has, unless the flash
// changed its mode since they were computed (ForgetShownBanks).
[[gnu::noinline]] void SelectChangedBanks(uint32_t bits)
{
    if (!Hp49Mode)
        return;
    const uint32_t low = (bits >> 5) & 3, high = (bits >> 1) & 15;
    const bool all = ShownBanks == PagesDue;
    ShownBanks = bits; // first, so that the last fill ends the call
    if (all || low != LowBank)
        ShowLowBank(low);
    if (all || high != HighBank)
        ShowHighBank(high);
}

void SelectBanks(uint32_t address)
{
    if ((address & SwitcherBankBits) != ShownBanks) [[unlikely]]
        SelectChangedBanks(address & SwitcherBankBits);
}

const ModuleAccess& AccessUnderBankSwitcher(uint32_t address)
{
    return ModuleAccessTables[ModuleUnder(Memory.Pages.Modules[PageOf(address)], UnderBankSwitcher)];
}

} // namespace

const uint8_t* RomFetchPage(uint32_t pageAddress)
{
    return RomLocate(pageAddress);
}

uint32_t RomReadNibble(uint32_t address)
{
    return ReadDataNibble(RomLocate(address));
}

uint32_t RomReadAddress(uint32_t address)
{
    return ReadDataAddress(RomLocate(address));
}

// Fetching never selects banks.
const uint8_t* BankFetchPage(uint32_t pageAddress)
{
    return AccessUnderBankSwitcher(pageAddress).FetchPage(pageAddress);
}

// The banks change first, so a ROM read underneath already sees the new bank.
uint32_t BankReadNibble(uint32_t address)
{
    SelectBanks(address);
    return AccessUnderBankSwitcher(address).ReadNibble(address);
}

uint32_t BankReadAddress(uint32_t address)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t a = (address + i) & 0xFFFFF;
        SelectBanks(a);
        value |= AccessUnderBankSwitcher(a).ReadNibble(a) << (4 * i);
    }
    return value;
}

void BankWrite(uint32_t address, uint32_t)
{
    SelectBanks(address);
}

void SetLowBank(uint32_t bank)
{
    if (!Hp49Mode)
        return;
    ShowLowBank(bank);
    NoteShownBanks();
}

void SetHighBank(uint32_t bank)
{
    if (!Hp49Mode)
        return;
    ShowHighBank(bank);
    NoteShownBanks();
}

void ForgetShownBanks()
{
    ShownBanks = PagesDue;
}

uint32_t GetLowBank()
{
    return Hp49Mode ? LowBank : 0;
}

uint32_t GetHighBank()
{
    return Hp49Mode ? HighBank : 0;
}

// The high window shows bank 0 as its number says, not the ROM from 0x40000.
void ResetBankPointers()
{
    LowBank = 0;
    HighBank = 0;
    LowBankPointer = Modules[ModuleRom].Buffer;
    HighBankPointer = Modules[ModuleRom].Buffer;
    ForgetShownBanks();
}

// Reads straight from the bank; writes are ignored through the function.
constexpr ModuleAccess PlainRomAccess{&RomFetchPage, &RomReadNibble, &RomReadAddress,
                                      &IgnoreWrite,  &RomFetchPage,  nullptr};

void InstallRomAccess()
{
    static constexpr ModuleAccess Blank{&BlankFetchPage, &ReadZero, &ReadAddressZero, &IgnoreWrite, nullptr, nullptr};
    const bool romAttached = Modules[ModuleRom].Buffer != nullptr;
    const bool flashMapped = Hp49Mode && FlashWriteEnable;

    // The flash functions address the ROM buffer, so without one there is
    // no flash to reach: both modules read zeros and ignore writes.
    if (!romAttached)
        ModuleAccessTables[ModuleRom] = Blank;
    else if (flashMapped)
        ModuleAccessTables[ModuleRom] = {&FlashFetchPage, &FlashReadNibble, &FlashReadAddress,
                                         &IgnoreWrite,    nullptr,          nullptr};
    else
        ModuleAccessTables[ModuleRom] = PlainRomAccess;

    if (!flashMapped)
        InstallModuleAccess(ModulePort2);
    else if (romAttached && Modules[ModulePort2].Buffer)
        ModuleAccessTables[ModulePort2] = {&FlashFetchPage,   &FlashReadNibble, &FlashReadAddress,
                                           &FlashWriteNibble, nullptr,          nullptr};
    else
        ModuleAccessTables[ModulePort2] = Blank;

    // A flash that is not reachable comes back in read-array mode.
    if (!flashMapped || !romAttached)
        Flash.State = FlashReadArray;
}

void InstallAttachedFlashModule(uint32_t id)
{
    if (id == ModulePort2) {
        InstallModuleAccess(ModulePort2);
        return;
    }
    // Port 2 keeps the flash functions while a ROM buffer is there for them
    // to address; without one it reads zeros and the flash returns to
    // read-array mode.
    InstallRomAccess();
    if (Modules[ModuleRom].Buffer)
        ModuleAccessTables[ModuleRom] = PlainRomAccess;
}

void SetFlashWriteEnable(bool enabled)
{
    FlashWriteEnable = enabled ? 1 : 0;
    if (!Hp49Mode)
        return;
    if (!enabled)
        Flash.State = FlashReadArray;
    InstallRomAccess();
    RebuildAccessTables();
}

} // namespace korvane
