// kr_draw_pictures OUTPUT_FOLDER BOLD_FONT.ttf: writes the window's pictures as PNG files.

#include "PictureDrawing.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER BOLD_FONT.ttf\n", argv[0]);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::MemoryBlock fontData;

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).loadFileAsData (fontData))
    {
        std::fprintf (stderr, "cannot read %s\n", argv[2]);
        return 1;
    }

    auto bold = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    folder.createDirectory();

    for (const auto& picture : PictureDrawing::all())
    {
        const auto file = folder.getChildFile (picture.fileName);
        // FileOutputStream appends to an existing file, so the old PNG is deleted first; otherwise
        // a redraw would write its bytes after the old picture's.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        // The first picture that cannot be opened or encoded ends the run with exit code 1; the
        // files written before it stay in the folder.
        if (! out.openedOk() || ! png.writeImageToStream (picture.draw (bold), out))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        // Each written file's full path goes to stdout, one line per picture.
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }

    return 0;
}
