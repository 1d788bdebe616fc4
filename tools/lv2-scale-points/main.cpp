// Build step after JUCE's LV2 helper: rewrites the bundle's dsp.ttl so that choice parameters'
// scale points carry the plain values the plug-in's ranges use (see PlainScalePoints.h).
#include "PlainScalePoints.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: quorvane-lv2-scale-points <bundle>/dsp.ttl\n";
        return 2;
    }

    std::string ttl;
    {
        std::ifstream in (argv[1], std::ios::binary);
        if (! in)
        {
            std::cerr << "quorvane-lv2-scale-points: cannot read " << argv[1] << "\n";
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        ttl = text.str();
    }

    const auto fixed = qvn::lv2::withPlainScalePoints (ttl);
    if (fixed == ttl)
        return 0;

    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out << fixed;
    if (! out)
    {
        std::cerr << "quorvane-lv2-scale-points: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
