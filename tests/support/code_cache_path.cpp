// The one place where the tests drive the code cache and its threaded loop
// themselves: should their interface change, only this file follows it.
#include <cstdint>

#include "engine/core/cache/code_cache.h"
#include "engine/core/cache/threaded.h"
#include "engine/core/memory/memory.h"
#include "tests/support/machine.h"

namespace test {

Path ActivePath = Path::Reference;

void RunThrough(Path path, unsigned instructions)
{
    if (path == Path::Reference) {
        for (unsigned i = 0; i < instructions; ++i)
            KVStep();
        return;
    }
    // The instructions as one run, so that the loop chains its entries. A
    // request found pending (an instruction raised it) ends the run after
    // that instruction, which the loop leaves uncounted; the rest go on, as
    // KVStep would go on with them.
    for (uint32_t left = instructions; left != 0;) {
        korvane::SliceInstructionsLeft = left;
        korvane::RunThreaded(false);
        left = korvane::SliceInstructionsLeft == 0 ? 0 : korvane::SliceInstructionsLeft - 1;
    }
}

void LendFetchPage(unsigned page, const uint8_t* host)
{
    korvane::Memory.Pages.Fetch[page] = host;
    korvane::ForgetDecodedPages(page, 1);
}

const void* DecodedPageFor(unsigned page)
{
    return korvane::FindDecodedPage(page);
}

} // namespace test
