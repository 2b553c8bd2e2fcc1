/*
 * Builds the XML description of a Video CD or Super Video CD as one string, appended in document
 * order. The items are first sorted into movies and one menu still; whether a still exists then
 * decides the segment section, the menu and where each play list leads. The ids tie the parts
 * together: "sequence-<i>" names a movie's track, "lid-<i>" its play list, and "lid-end" closes
 * the disc, so an id changed in one place must change wherever it is referred to.
 */
#include "Platform/burn/VideoCdLayout.h"

namespace {

// Paths land in double-quoted attributes, so a quote or "&" in a file name would break the XML.
// Going character by character keeps the "&" of an entity just written from being escaped again.
// An apostrophe may stay, as it can't end such an attribute.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// Works byte by byte, so the bytes of non-ASCII letters are dropped like punctuation. A run of
// blanks gives one "_" and leading blanks give none: " My  Trip-1" becomes "MY_TRIP1".
std::string VideoCdVolumeId(const std::string& name)
{
    std::string id;
    for (char c : name) {
        if (id.size() == 32)
            break;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            id += c;
        else if (c == ' ' && !id.empty() && id.back() != '_')
            id += '_';
    }
    return id.empty() ? std::string("VIDEOCD") : id;
}

std::string VideoCdLayout(const SCompilation& compilation, const std::string& volumeName)
{
    std::vector<std::string> movies;
    std::string still;
    for (const SCompilationItem& item : compilation.items) {
        // Only the first picture serves as the menu still; later ones are passed over. Whatever is
        // not a picture counts as a movie.
        if (item.kind == kItemPicture) {
            if (still.empty())
                still = item.path;
        } else {
            movies.push_back(item.path);
        }
    }
    if (movies.empty())
        return std::string();
    const bool svcd = compilation.svcd != 0;
    std::string x = "<?xml version=\"1.0\"?>\n"
                    "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                    "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n";
    x += std::string("<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"") +
         (svcd ? "svcd\" version=\"1.0\">\n" : "vcd\" version=\"2.0\">\n");
    x += "  <info>\n    <album-id/>\n    <volume-count>1</volume-count>\n    <volume-number>1</volume-number>\n"
         "    <restriction>0</restriction>\n  </info>\n";
    x += "  <pvd>\n    <volume-id>" + VideoCdVolumeId(volumeName) +
         "</volume-id>\n    <system-id>CD-RTOS CD-BRIDGE</system-id>\n  </pvd>\n";
    if (!still.empty())
        x += "  <segment-items>\n    <segment-item src=\"" + Escaped(still) + "\" id=\"segment-menu\"/>\n"
             "  </segment-items>\n";
    x += "  <sequence-items>\n";
    for (std::size_t i = 0; i < movies.size(); ++i)
        x += "    <sequence-item src=\"" + Escaped(movies[i]) + "\" id=\"sequence-" + std::to_string(i) + "\"/>\n";
    x += "  </sequence-items>\n  <pbc>\n";
    if (!still.empty()) {
        // The menu: number keys 1..n play a movie; after it the menu shows again.
        x += "    <selection id=\"lid-menu\">\n      <bsn>1</bsn>\n      <return ref=\"lid-end\"/>\n"
             "      <wait>-1</wait>\n      <loop jump-timing=\"immediate\">1</loop>\n"
             "      <play-item ref=\"segment-menu\"/>\n";
        // The order of these entries sets the number keys: with <bsn> 1, key 1 plays lid-0 and key
        // 2 plays lid-1. They must therefore follow the order of the movies.
        for (std::size_t i = 0; i < movies.size(); ++i)
            x += "      <select ref=\"lid-" + std::to_string(i) + "\"/>\n";
        x += "    </selection>\n";
    }
    for (std::size_t i = 0; i < movies.size(); ++i) {
        // With a still, every movie leads back to the menu. Without one, two movies chain as
        // lid-0, lid-1, lid-end.
        const std::string next = !still.empty()                ? "lid-menu"
                                 : i + 1 < movies.size() ? "lid-" + std::to_string(i + 1)
                                                               : "lid-end";
        x += "    <playlist id=\"lid-" + std::to_string(i) + "\">\n      <next ref=\"" + next + "\"/>\n" +
             "      <return ref=\"" + (still.empty() ? std::string("lid-end") : std::string("lid-menu")) +
             "\"/>\n      <wait>0</wait>\n      <autowait>0</autowait>\n      <play-item ref=\"sequence-" +
             std::to_string(i) + "\"/>\n    </playlist>\n";
    }
    // Written in both forms, as the menu's return, or without a menu the play lists themselves,
    // refer to "lid-end".
    x += "    <endlist id=\"lid-end\" rejected=\"true\"/>\n  </pbc>\n</videocd>\n";
    return x;
}
