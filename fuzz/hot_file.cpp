// A saved home page of any bytes: always nine programs and eight articles, every title within its
// cut, and the popup's slide in and out each come to their end.

#include "FuzzSupport.h"
#include "online/HotFile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Checks one scanned list against its fixed length; every title must fit 18 bytes plus a three-dot
// tail, and every address must start with the base handed to the scan.
template <typename List>
void CheckTitles(const List &items, qsizetype count)
{
    OV_FUZZ_CHECK(qsizetype(items.size()) == count);
    for (const auto &item : items) {
        OV_FUZZ_CHECK(item.Title.size() <= 18 + 3);
        OV_FUZZ_CHECK(ov::ShortenTitle(item.Title) == item.Title || item.Title.endsWith("..."));
        OV_FUZZ_CHECK(item.URL.startsWith("http://x/"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int screen = in.ConsumeIntegralInRange(0, 20000);
    const int height = in.ConsumeIntegralInRange(0, 20000);
    const bool vista = in.ConsumeBool();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    // Screen size, height and the Vista flag come first, so the page text is whatever bytes
    // remain.
    const QByteArray page = ov::HotFileText(QByteArray(rest.data(), qsizetype(rest.size())));
    CheckTitles(ov::ScanSoftware(page, "http://x/"), 9);
    CheckTitles(ov::ScanArticles(page, "http://x/"), 8);

    const QByteArray title = page.left(64);
    const QByteArray cut = ov::ShortenTitle(title);
    // Titles up to 18 bytes stay as they are; a 30-byte title becomes a prefix plus "...", 17 to
    // 21 bytes in all.
    OV_FUZZ_CHECK(title.size() <= 18 ? cut == title : (cut.endsWith("...") && title.startsWith(cut.chopped(3))));
    OV_FUZZ_CHECK(cut.size() <= 18 + 3 && cut.size() >= std::min<qsizetype>(title.size(), 17));

    ov::Slide slide = ov::Slide::In(screen, height, vista);
    int ticks = 0;
    // The 1000-tick limit turns a slide that never reaches 18 above its target into a failed check
    // instead of a hang.
    while (slide.top != slide.targetTop - 18 && ticks < 1000) {
        slide.Tick();
        ++ticks;
    }
    OV_FUZZ_CHECK(slide.top == slide.targetTop - 18);
    slide.Out(screen);
    // Sliding out must end hidden and stopped within the same limit.
    for (ticks = 0; !slide.hidden && ticks < 1000; ++ticks)
        slide.Tick();
    OV_FUZZ_CHECK(slide.hidden && !slide.running);
    return 0;
}
