// A friend-link file of any bytes: one record per line that is not blank, and in each category as
// many captioned categories as it has named links, up to its slot count.

#include "browser/FriendLinks.h"
#include "FuzzSupport.h"

#include <array>

namespace {

// Lines that are not blank, counted by the file's rules: CR, LF or CR LF end a line, NUL ends the text.
qsizetype FilledLines(const QByteArray &raw)
{
    const qsizetype nul = raw.indexOf('\0');
    const QByteArray text = nul < 0 ? raw : raw.left(nul);
    qsizetype filled = 0;
    bool blank = true;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' || c == '\n') {
            filled += !blank;
            blank = true;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c != ' ' && c != '\t') {
            blank = false;
        }
    }
    return filled;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::vector<ov::TFriendLink> links = ov::ParseFriendLinks(text);
    OV_FUZZ_CHECK(qsizetype(links.size()) == FilledLines(text));

    std::array<int, 10> named{};
    for (const ov::TFriendLink &l : links)
        if (const int c = ov::CategoryOfKey(l.LinkClass); c >= 0 && !l.LinkName.isEmpty())
            ++named[size_t(c)];
    ov::CategorySlots categories = ov::EmptySlots();
    ov::FillSlots(categories, links);
    for (size_t c = 0; c < categories.size(); ++c) {
        OV_FUZZ_CHECK(int(categories[c].size()) == ov::SlotCount(int(c)));
        int captioned = 0;
        for (const ov::LinkSlot &s : categories[c])
            captioned += !s.caption.isEmpty();
        OV_FUZZ_CHECK(captioned == std::min(named[c], ov::SlotCount(int(c))));
    }
    return 0;
}
