// Reads the tags and stream properties of every file named, through TagLib: the yardstick
// for `quenfold-tag show --json` on a collection.
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cstdio>

int main(int argc, char** argv)
{
    unsigned long total = 0;
    for (int i = 1; i < argc; ++i) {
        TagLib::MPEG::File f(argv[i]);
        if (auto* v2 = f.ID3v2Tag()) {
            total += v2->title().size() + v2->frameList("APIC").size();
        }
        if (auto* v1 = f.ID3v1Tag()) {
            total += v1->title().size();
        }
        if (auto* p = f.audioProperties()) {
            total += p->bitrate();
        }
    }
    std::printf("%lu\n", total);
    return 0;
}
