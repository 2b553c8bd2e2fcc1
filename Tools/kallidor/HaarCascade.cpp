/*
 * Loads a cascade XML file by searching its text for tags, without a real XML parser. A small
 * wrapper finds a tag's position and turns the text behind it into numbers. The loader carries
 * such a position forward, first through the stages, which must come before the feature section,
 * then through the features. Stages refer to features by index, so those references are checked
 * after both passes. Deeper trees, tilted features and malformed rectangles end in
 * std::runtime_error.
 */
#include "HaarCascade.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
// The files are small and regular: a tag's text is read from after "<tag>" to the next '<'.
class CXmlText
{
public:
    explicit CXmlText(std::string text) : m_text(std::move(text)) {}

    // Position of the next "<tag>" from at, or npos.
    size_t Find(const std::string& tag, size_t at) const { return m_text.find("<" + tag + ">", at); }

    // Here at is the position of the tag's '<', and the 2 skips both angle brackets: for
    // "<width>24</width>" at 0 the text runs from 7 to 9 and gives {24}. Reading stops at the
    // first thing that is not a number, and an empty text gives an empty list.
    std::vector<double> Numbers(const std::string& tag, size_t at) const
    {
        const size_t start = at + tag.size() + 2;
        const size_t end = m_text.find('<', start);
        if (end == std::string::npos)
            throw std::runtime_error("cascade: unterminated <" + tag + ">");
        std::istringstream in(m_text.substr(start, end - start));
        std::vector<double> values;
        double v;
        while (in >> v)
            values.push_back(v);
        return values;
    }

    double Number(const std::string& tag, size_t at) const
    {
        const auto values = Numbers(tag, at);
        if (values.size() != 1)
            throw std::runtime_error("cascade: <" + tag + "> is not one number");
        return values[0];
    }

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};
} // namespace

CHaarCascade CHaarCascade::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const CXmlText xml(buffer.str());
    if (xml.Text().find("opencv-cascade-classifier") == std::string::npos
        || xml.Text().find("<featureType>HAAR</featureType>") == std::string::npos)
        throw std::runtime_error(path + ": not a Haar cascade");

    CHaarCascade cascade;
    cascade.width = static_cast<int>(xml.Number("width", xml.Find("width", 0)));
    cascade.height = static_cast<int>(xml.Number("height", xml.Find("height", 0)));
    const size_t featuresAt = xml.Find("features", 0);
    if (featuresAt == std::string::npos)
        throw std::runtime_error(path + ": no features");

    size_t at = xml.Find("stages", 0);
    for (;;)
    {
        const size_t stage = xml.Find("stageThreshold", at);
        // A threshold past the start of the features does not belong to a stage.
        if (stage == std::string::npos || stage > featuresAt)
            break;
        SHaarStage s{xml.Number("stageThreshold", stage), {}};
        at = stage + 1;
        const size_t next = xml.Find("stageThreshold", at);
        // For the last stage next is npos, the largest size_t, so the start of the features
        // becomes the limit.
        const size_t end = std::min(next, featuresAt);
        for (;;)
        {
            const size_t node = xml.Find("internalNodes", at);
            if (node == std::string::npos || node > end)
                break;
            const auto n = xml.Numbers("internalNodes", node);
            const auto leaves = xml.Numbers("leafValues", xml.Find("leafValues", node));
            // A stump is one node of four numbers and two leaves. The third number is the feature
            // index and the fourth the threshold: "0 -1 5 0.01" tests feature 5 against 0.01.
            if (n.size() != 4 || leaves.size() != 2)
                throw std::runtime_error(path + ": only stumps are converted");
            s.weak.push_back(SHaarWeak{static_cast<int>(n[2]), n[3], leaves[0], leaves[1]});
            at = node + 1;
        }
        cascade.stages.push_back(std::move(s));
    }

    at = featuresAt;
    for (;;)
    {
        const size_t rects = xml.Find("rects", at);
        if (rects == std::string::npos)
            break;
        const size_t rectsEnd = xml.Text().find("</rects>", rects);
        std::vector<SHaarRect> feature;
        size_t r = rects;
        for (;;)
        {
            // The r + 1 steps past the entry just read. Later features use the same "_" tag, so
            // rectsEnd has to stop the search.
            r = xml.Find("_", r + 1);
            if (r == std::string::npos || r > rectsEnd)
                break;
            const auto v = xml.Numbers("_", r);
            if (v.size() != 5)
                throw std::runtime_error(path + ": bad rectangle");
            feature.push_back(SHaarRect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                        static_cast<int>(v[3]), v[4]});
        }
        const size_t tilted = xml.Find("tilted", rects);
        const size_t nextRects = xml.Find("rects", rectsEnd);
        // The tag counts for this feature only if it precedes the next rects; after the last
        // feature nextRects is npos, so the test still holds.
        if (tilted != std::string::npos && tilted < nextRects && xml.Number("tilted", tilted) != 0)
            throw std::runtime_error(path + ": tilted features are not converted");
        cascade.features.push_back(std::move(feature));
        at = rectsEnd;
    }
    // CTeacher indexes the features without a check of its own, so bad indices must be refused
    // here.
    for (const auto& s : cascade.stages)
        for (const auto& w : s.weak)
            if (w.feature < 0 || w.feature >= static_cast<int>(cascade.features.size()))
                throw std::runtime_error(path + ": feature index out of range");
    return cascade;
}
