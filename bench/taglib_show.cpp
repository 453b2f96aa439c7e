// The yardstick of `quenfold-tag show`: one process that opens each file named with TagLib,
// without audio properties, and prints its title, artist and album.
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        TagLib::FileRef file(argv[i], false);
        if (file.isNull() || file.tag() == nullptr) {
            continue;
        }
        const TagLib::Tag* tag = file.tag();
        std::printf("%s\t%s\t%s\n", tag->title().toCString(true), tag->artist().toCString(true), tag->album().toCString(true));
    }
    return 0;
}
