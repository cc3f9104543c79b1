/*
 * Checks the embedded preset documents from BinaryData against a table that fixes each one's size,
 * line-end style, active band count, band types and, where applicable, the earlier document it
 * must equal byte for byte. parsePresetLines reads each document without the framework's XML
 * parser: it splits by the row's line end and matches every PARAM line with one regex, in a fixed
 * order, to recover Bypass and 24 bands. The tests check byte form, ranges and exact values, and
 * that JUCE parses both line-end forms to the same tree. They also check the custom default's
 * exact bytes, and rebuild each curve from cookbook biquad formulas to check it is smooth, modest,
 * distinct and stable.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "engine/XmlWriter.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int kBands = 24;
// Codes as written in the type_NN values; the parsed value is cast to int and compared with these.
constexpr int kTypeLowShelf = 0, kTypeHighShelf = 1, kTypePeak = 2, kTypeDisabled = 3;

struct PresetRow
{
    const char* name;
    const char* data;
    int size;
    // size comes from BinaryData, expectedSize is fixed in the table, and the first test asserts
    // they match.
    int expectedSize;
    // True when every line ends in CR LF, false for bare LF; parsePresetLines splits on this.
    bool crlf;
    // Only the first activeBands bands are range-checked and summed into curves; the rest must
    // hold the disabled placeholder.
    int activeBands;
    // One letter per active band in order, as typeLetter produces: L, H or P.
    const char* types;
    const char* sameBytesAs; // nullptr for the eight distinct curves
};

const std::vector<PresetRow>& presetTable()
{
    // Built once. The last four rows repeat the first four's numbers and name them in sameBytesAs,
    // which rowNamed resolves.
    static const std::vector<PresetRow> rows = {
        { "preset_0_0_0", BinaryData::preset_0_0_0_xml, BinaryData::preset_0_0_0_xmlSize, 3767, false, 16, "PPLPPPPPPPPPPPPH", nullptr },
        { "preset_0_0_1", BinaryData::preset_0_0_1_xml, BinaryData::preset_0_0_1_xmlSize, 3871, true, 12, "PPPPPPPPPPHP", nullptr },
        { "preset_0_1_0", BinaryData::preset_0_1_0_xml, BinaryData::preset_0_1_0_xmlSize, 3865, true, 18, "LPPPPPPPPPPPPPPPHP", nullptr },
        { "preset_0_1_1", BinaryData::preset_0_1_1_xml, BinaryData::preset_0_1_1_xmlSize, 3765, false, 16, "PLPPPPPPPPPPPPHP", nullptr },
        { "preset_1_0_0", BinaryData::preset_1_0_0_xml, BinaryData::preset_1_0_0_xmlSize, 3867, true, 18, "LPPPPPPPPPPPPPPPPH", nullptr },
        { "preset_1_0_1", BinaryData::preset_1_0_1_xml, BinaryData::preset_1_0_1_xmlSize, 3767, false, 16, "PPLPPPPPPPPPPPHP", nullptr },
        { "preset_1_1_0", BinaryData::preset_1_1_0_xml, BinaryData::preset_1_1_0_xmlSize, 3868, true, 16, "PPPPPPPPPPPPPPPH", nullptr },
        { "preset_1_1_1", BinaryData::preset_1_1_1_xml, BinaryData::preset_1_1_1_xmlSize, 3766, false, 16, "PPPPPPPPPPPPPPPH", nullptr },
        { "preset_2_0_0", BinaryData::preset_2_0_0_xml, BinaryData::preset_2_0_0_xmlSize, 3767, false, 16, "PPLPPPPPPPPPPPPH", "preset_0_0_0" },
        { "preset_2_0_1", BinaryData::preset_2_0_1_xml, BinaryData::preset_2_0_1_xmlSize, 3871, true, 12, "PPPPPPPPPPHP", "preset_0_0_1" },
        { "preset_2_1_0", BinaryData::preset_2_1_0_xml, BinaryData::preset_2_1_0_xmlSize, 3865, true, 18, "LPPPPPPPPPPPPPPPHP", "preset_0_1_0" },
        { "preset_2_1_1", BinaryData::preset_2_1_1_xml, BinaryData::preset_2_1_1_xmlSize, 3765, false, 16, "PLPPPPPPPPPPPPHP", "preset_0_1_1" },
    };
    return rows;
}

// Linear search by name; an unknown name throws runtime_error, which gtest reports as a failure of
// the calling test.
const PresetRow& rowNamed (const std::string& name)
{
    for (const auto& row : presetTable())
        if (name == row.name)
            return row;
    throw std::runtime_error ("no preset " + name);
}

std::string bytesOf (const PresetRow& row)
{
    return std::string (row.data, (size_t) row.size);
}

struct Band
{
    int type;
    double freq, gain, q;
};

/** The bands as the document's text writes them, read independently of the
    framework's XML parser: one regex per line, in the documents' fixed order. */
struct ParsedPreset
{
    std::string bypass;
    std::vector<Band> bands;
};

// Splits on the exact separator string, so text with n separators and no trailing one gives n + 1
// pieces: 100 line feeds give 101 lines.
std::vector<std::string> splitLines (const std::string& text, const std::string& lineEnd)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;)
    {
        const auto end = text.find (lineEnd, start);
        if (end == std::string::npos)
        {
            lines.push_back (text.substr (start));
            return lines;
        }
        lines.push_back (text.substr (start, end - start));
        start = end + lineEnd.size();
    }
}

ParsedPreset parsePresetLines (const PresetRow& row)
{
    const auto lines = splitLines (bytesOf (row), row.crlf ? "\r\n" : "\n");
    // 101 lines: declaration, blank line, open tag, 97 PARAM lines, close tag. On any other count,
    // an empty result is returned, which callers stop on through their band-count ASSERT.
    EXPECT_EQ (lines.size(), 101u) << row.name;

    ParsedPreset parsed;
    if (lines.size() != 101u)
        return parsed;

    EXPECT_EQ (lines[0], R"(<?xml version="1.0" encoding="UTF-8"?>)") << row.name;
    EXPECT_EQ (lines[1], "") << row.name;
    EXPECT_EQ (lines[2], "<NodeState_24-bandEQ>") << row.name;
    EXPECT_EQ (lines[100], "</NodeState_24-bandEQ>") << row.name;

    // The whole line must match: two spaces, letters optionally followed by _ and two digits, a
    // signed value with exactly two decimals, and a blank before />.
    const std::regex paramLine (R"re(  <PARAM id="([A-Za-z]+(?:_\d\d)?)" value="(-?\d+\.\d\d)" />)re");
    std::vector<std::pair<std::string, std::string>> params;
    for (size_t i = 3; i < 100; ++i)
    {
        std::smatch match;
        // The first line that fails ends parsing with bands still empty; the reported line number
        // is one-based, hence i + 1.
        if (! std::regex_match (lines[i], match, paramLine))
        {
            ADD_FAILURE() << row.name << " line " << i + 1 << " is not a PARAM line: " << lines[i];
            return parsed;
        }
        params.emplace_back (match[1].str(), match[2].str());
    }

    EXPECT_EQ (params[0].first, "Bypass") << row.name;
    parsed.bypass = params[0].second;

    // After Bypass, each band takes four consecutive entries, freq, gain, q, type; band b starts
    // at 1 + 4b, e.g. b = 2 uses entries 9 to 12 with suffix _03.
    for (int b = 0; b < kBands; ++b)
    {
        char suffix[8];
        std::snprintf (suffix, sizeof (suffix), "_%02d", b + 1);
        const auto& f = params[(size_t) (1 + 4 * b)];
        const auto& g = params[(size_t) (2 + 4 * b)];
        const auto& q = params[(size_t) (3 + 4 * b)];
        const auto& t = params[(size_t) (4 + 4 * b)];
        EXPECT_EQ (f.first, std::string ("freq") + suffix) << row.name;
        EXPECT_EQ (g.first, std::string ("gain") + suffix) << row.name;
        EXPECT_EQ (q.first, std::string ("q") + suffix) << row.name;
        EXPECT_EQ (t.first, std::string ("type") + suffix) << row.name;

        // Types are written like 2.00; the whole-number check comes before the int cast, which
        // would otherwise truncate a value such as 2.50 to 2.
        const double typeValue = std::stod (t.second);
        EXPECT_EQ (typeValue, std::floor (typeValue)) << row.name << " band " << b + 1;
        parsed.bands.push_back ({ (int) typeValue, std::stod (f.second), std::stod (g.second), std::stod (q.second) });
    }
    return parsed;
}

// Disabled and any unknown code give '?', so a disabled band inside the active range breaks the
// match with the table's type string.
char typeLetter (int type)
{
    switch (type)
    {
        case kTypeLowShelf: return 'L';
        case kTypeHighShelf: return 'H';
        case kTypePeak: return 'P';
        default: return '?';
    }
}

/** Magnitude of one band in dB, straight from the audio-EQ cookbook in double
    precision, with the band's gain given as a linear factor like the node's. */
double bandMagnitudeDb (const Band& band, double frequency, double sampleRate)
{
    // A is the square root of the linear gain: +6 dB gives 10^(6/20) ≈ 1.995, so A ≈ 1.413.
    const double A = std::sqrt (std::pow (10.0, band.gain / 20.0));
    const double w0 = 2.0 * juce::MathConstants<double>::pi * band.freq / sampleRate;
    const double cw = std::cos (w0), sw = std::sin (w0);
    double b0, b1, b2, a0, a1, a2;

    if (band.type == kTypePeak)
    {
        const double alpha = sw / (2.0 * band.q);
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cw;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha / A;
    }
    else if (band.type == kTypeLowShelf || band.type == kTypeHighShelf)
    {
        // The sqrt(A)·alpha term of the shelf formulas, with alpha = sin(w0) / (2Q).
        const double twoSqrtAAlpha = 2.0 * std::sqrt (A) * sw / (2.0 * band.q);
        const double s = band.type == kTypeLowShelf ? 1.0 : -1.0; // the high shelf mirrors the cosine terms
        b0 = A * ((A + 1) - s * (A - 1) * cw + twoSqrtAAlpha);
        b1 = s * 2.0 * A * ((A - 1) - s * (A + 1) * cw);
        b2 = A * ((A + 1) - s * (A - 1) * cw - twoSqrtAAlpha);
        a0 = (A + 1) + s * (A - 1) * cw + twoSqrtAAlpha;
        a1 = -s * 2.0 * ((A - 1) + s * (A + 1) * cw);
        a2 = (A + 1) + s * (A - 1) * cw - twoSqrtAAlpha;
    }
    else
    {
        // Disabled or unknown types add 0 dB, a flat response.
        return 0.0;
    }

    // z1 is z^-1 on the unit circle at the evaluation frequency; a0 is left in both quadratics
    // because it cancels in their ratio.
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto h = (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// Adding dB values equals the dB of the product of the bands' responses, i.e. of the cascade.
double curveDb (const std::vector<Band>& bands, double frequency, double sampleRate)
{
    double sum = 0.0;
    for (const auto& band : bands)
        sum += bandMagnitudeDb (band, frequency, sampleRate);
    return sum;
}

/** 20 Hz to 20 kHz in steps of a 48th of an octave. */
std::vector<double> logGrid()
{
    // Each step multiplies by 2^(1/48); about 9.97 octaves from 20 Hz give about 479 points, the
    // last just under 20 kHz.
    std::vector<double> grid;
    for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 48.0))
        grid.push_back (f);
    return grid;
}

std::vector<Band> activeBands (const ParsedPreset& preset, int count)
{
    // Clamped to the parsed count so a failed parse yields fewer bands instead of reading past the
    // end.
    return { preset.bands.begin(), preset.bands.begin() + std::min (count, (int) preset.bands.size()) };
}
} // namespace

TEST (PresetDocuments, ByteFormMatchesTheTable)
{
    for (const auto& row : presetTable())
    {
        SCOPED_TRACE (row.name);
        // ASSERT ends the whole test at the first row whose resource length differs from the
        // table.
        ASSERT_EQ (row.size, row.expectedSize);

        const auto text = bytesOf (row);
        // Every byte must lie in 1..126: no NUL, no DEL, and, with char possibly signed, bytes
        // above 127 would be negative and fail too.
        EXPECT_TRUE (std::all_of (text.begin(), text.end(), [] (char c) { return c > 0 && c < 127; })) << "ASCII only";

        const auto lineFeeds = std::count (text.begin(), text.end(), '\n');
        const auto returns = std::count (text.begin(), text.end(), '\r');
        EXPECT_EQ (lineFeeds, 100);
        EXPECT_EQ (returns, row.crlf ? 100 : 0);
        // With equal counts of 100, every LF preceded by CR also means no CR stands elsewhere.
        if (row.crlf)
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\n')
                    EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;

        // The closing tag carries no line end, which is why 100 line feeds give 101 lines.
        EXPECT_EQ (text.back(), '>') << "no line end after the closing tag";
    }
}

// Each row naming an earlier one must match it in size and every byte; then the first eight rows,
// the distinct ones by table position, must all differ pairwise.
TEST (PresetDocuments, R30DocumentsAreByteCopiesOfR10)
{
    for (const auto& row : presetTable())
    {
        if (row.sameBytesAs == nullptr)
            continue;

        const auto& original = rowNamed (row.sameBytesAs);
        ASSERT_EQ (row.size, original.size) << row.name;
        EXPECT_EQ (std::memcmp (row.data, original.data, (size_t) row.size), 0) << row.name;
    }

    // The distinct eight really are distinct.
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = i + 1; j < 8; ++j)
            EXPECT_NE (bytesOf (presetTable()[i]), bytesOf (presetTable()[j]));
}

TEST (PresetDocuments, BandsFollowTheTableAndTheRanges)
{
    // The spans start outside any possible value so the first active band sets them.
    double minFreq = 1e9, maxFreq = -1e9, minGain = 1e9, maxGain = -1e9, minQ = 1e9, maxQ = -1e9;

    for (const auto& row : presetTable())
    {
        SCOPED_TRACE (row.name);
        const auto preset = parsePresetLines (row);
        ASSERT_EQ (preset.bands.size(), (size_t) kBands);
        EXPECT_EQ (preset.bypass, "0.00");

        std::string types;
        for (int b = 0; b < row.activeBands; ++b)
            types += typeLetter (preset.bands[(size_t) b].type);
        EXPECT_EQ (types, row.types);

        for (int b = 0; b < row.activeBands; ++b)
        {
            const auto& band = preset.bands[(size_t) b];
            // Strictly rising: two active bands at the same frequency also fail.
            if (b > 0)
                EXPECT_GT (band.freq, preset.bands[(size_t) b - 1].freq) << "band " << b + 1 << " out of frequency order";

            EXPECT_GE (band.freq, 20.0);
            EXPECT_LE (band.freq, 20000.0);
            EXPECT_GE (band.gain, -18.0);
            EXPECT_LE (band.gain, 18.0);
            EXPECT_GE (band.q, 0.1);
            EXPECT_LE (band.q, 25.0);

            minFreq = std::min (minFreq, band.freq);
            maxFreq = std::max (maxFreq, band.freq);
            minGain = std::min (minGain, band.gain);
            maxGain = std::max (maxGain, band.gain);
            minQ = std::min (minQ, band.q);
            maxQ = std::max (maxQ, band.q);
        }

        // Past the active count, each band must hold exactly the placeholder: disabled, 1000 Hz, 0
        // dB, Q 1.
        for (int b = row.activeBands; b < kBands; ++b)
        {
            const auto& band = preset.bands[(size_t) b];
            EXPECT_EQ (band.type, kTypeDisabled) << "band " << b + 1;
            EXPECT_EQ (band.freq, 1000.0) << "band " << b + 1;
            EXPECT_EQ (band.gain, 0.0) << "band " << b + 1;
            EXPECT_EQ (band.q, 1.0) << "band " << b + 1;
        }
    }

    // The spans over all presets are reached exactly, not merely respected.
    EXPECT_DOUBLE_EQ (minFreq, 21.06);
    EXPECT_DOUBLE_EQ (maxFreq, 18640.79);
    EXPECT_DOUBLE_EQ (minGain, -6.90);
    EXPECT_DOUBLE_EQ (maxGain, 9.35);
    EXPECT_DOUBLE_EQ (minQ, 0.10);
    EXPECT_DOUBLE_EQ (maxQ, 8.66);
}

TEST (PresetDocuments, DefaultPresetHoldsItsPublishedBands)
{
    // Numeric types: 2 peak, 0 low shelf, 1 high shelf, which spell this preset's table entry
    // PPLPPPPPPPPPPPPH.
    const Band expected[] = {
        { 2, 21.06, -0.29, 2.02 }, { 2, 53.77, 1.97, 1.25 }, { 0, 75.15, 1.77, 2.22 }, { 2, 121.00, -2.41, 2.65 },
        { 2, 181.73, -1.75, 0.90 }, { 2, 226.93, -0.38, 1.08 }, { 2, 445.72, 1.28, 1.82 }, { 2, 595.55, 1.35, 3.20 },
        { 2, 959.16, -1.98, 2.60 }, { 2, 1411.19, 0.22, 2.79 }, { 2, 2904.38, -4.93, 1.25 }, { 2, 4270.15, 0.78, 5.52 },
        { 2, 5492.87, -3.81, 2.52 }, { 2, 7616.52, -5.59, 3.35 }, { 2, 9281.19, 1.39, 1.03 }, { 1, 10691.55, -4.78, 0.47 },
    };

    const auto preset = parsePresetLines (rowNamed ("preset_0_0_0"));
    ASSERT_EQ (preset.bands.size(), (size_t) kBands);

    for (size_t b = 0; b < std::size (expected); ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b + 1));
        EXPECT_EQ (preset.bands[b].type, expected[b].type);
        EXPECT_DOUBLE_EQ (preset.bands[b].freq, expected[b].freq);
        EXPECT_DOUBLE_EQ (preset.bands[b].gain, expected[b].gain);
        EXPECT_DOUBLE_EQ (preset.bands[b].q, expected[b].q);
    }
}

TEST (PresetDocuments, NaturalR10EndsWithItsHighShelfAndTopPeak)
{
    const auto preset = parsePresetLines (rowNamed ("preset_0_0_1"));
    ASSERT_EQ (preset.bands.size(), (size_t) kBands);

    // Zero-based 10 and 11 are bands 11 and 12, the last two of this preset's twelve active bands.
    EXPECT_EQ (preset.bands[10].type, kTypeHighShelf);
    EXPECT_DOUBLE_EQ (preset.bands[10].freq, 12352.60);
    EXPECT_EQ (preset.bands[11].type, kTypePeak);
    // Also the largest frequency over all presets, as the span check above requires.
    EXPECT_DOUBLE_EQ (preset.bands[11].freq, 18640.79);
}

TEST (PresetDocuments, EveryPresetParsesToTheSameTreeWhateverItsLineEnd)
{
    for (const auto& row : presetTable())
    {
        SCOPED_TRACE (row.name);
        const auto text = juce::String::fromUTF8 (row.data, row.size);
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "NodeState_24-bandEQ");
        // 97 children: Bypass plus four PARAMs for each of 24 bands.
        EXPECT_EQ (xml->getNumChildElements(), 97);

        int params = 0;
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_EQ (child->getTagName(), "PARAM");
            EXPECT_TRUE (child->hasAttribute ("id"));
            EXPECT_TRUE (child->hasAttribute ("value"));
            ++params;
        }
        EXPECT_EQ (params, 97);

        // Converts to the other line-end style and parses again; ValueTree equivalence then
        // requires line ends to leave no trace in properties or children.
        const auto otherLineEnd = row.crlf ? text.replace ("\r\n", "\n") : text.replace ("\n", "\r\n");
        const auto other = juce::parseXML (otherLineEnd);
        ASSERT_NE (other, nullptr);
        EXPECT_TRUE (juce::ValueTree::fromXml (*xml).isEquivalentTo (juce::ValueTree::fromXml (*other)));
    }
}

TEST (PresetDocuments, CustomDefaultIsTheWritersExactDocument)
{
    // The writer's own form: CR LF after every line, "/>" without a blank,
    // children in ascending identifier order.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<NodeState_5-bandEQ>\r\n"
        "  <PARAM id=\"Bypass\" value=\"0.00\"/>\r\n"
        "  <PARAM id=\"freq_01\" value=\"28.00\"/>\r\n"
        "  <PARAM id=\"freq_02\" value=\"160.00\"/>\r\n"
        "  <PARAM id=\"freq_03\" value=\"800.00\"/>\r\n"
        "  <PARAM id=\"freq_04\" value=\"2500.00\"/>\r\n"
        "  <PARAM id=\"freq_05\" value=\"4500.00\"/>\r\n"
        "  <PARAM id=\"gain_01\" value=\"0.00\"/>\r\n"
        "  <PARAM id=\"gain_02\" value=\"0.00\"/>\r\n"
        "  <PARAM id=\"gain_03\" value=\"0.00\"/>\r\n"
        "  <PARAM id=\"gain_04\" value=\"0.00\"/>\r\n"
        "  <PARAM id=\"gain_05\" value=\"0.00\"/>\r\n"
        "  <PARAM id=\"q_01\" value=\"0.60\"/>\r\n"
        "  <PARAM id=\"q_02\" value=\"0.68\"/>\r\n"
        "  <PARAM id=\"q_03\" value=\"0.72\"/>\r\n"
        "  <PARAM id=\"q_04\" value=\"0.80\"/>\r\n"
        "  <PARAM id=\"q_05\" value=\"0.80\"/>\r\n"
        "  <PARAM id=\"type_01\" value=\"2.00\"/>\r\n"
        "  <PARAM id=\"type_02\" value=\"2.00\"/>\r\n"
        "  <PARAM id=\"type_03\" value=\"2.00\"/>\r\n"
        "  <PARAM id=\"type_04\" value=\"2.00\"/>\r\n"
        "  <PARAM id=\"type_05\" value=\"1.00\"/>\r\n"
        "</NodeState_5-bandEQ>\r\n";

    // Lengths are pinned for both sides so a length mismatch is reported before the byte
    // comparison.
    ASSERT_EQ (BinaryData::customEqDefaults_xmlSize, 880);
    ASSERT_EQ (expected.size(), 880u);
    EXPECT_EQ (std::string (BinaryData::customEqDefaults_xml, (size_t) BinaryData::customEqDefaults_xmlSize), expected);

    // Parsed and written again by the system's writer, it comes back unchanged.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize));
    ASSERT_NE (xml, nullptr);
    // valueTreeToXmlString on the tree parsed from the resource must give back the resource's
    // exact bytes.
    EXPECT_EQ (Orvane::valueTreeToXmlString (juce::ValueTree::fromXml (*xml)).toStdString(), expected);
}

TEST (PresetDocuments, CurvesAreSmoothModestAndDistinct)
{
    const auto grid = logGrid();
    std::vector<std::vector<double>> curves;

    for (const auto& row : presetTable())
    {
        // Byte copies are skipped; they would repeat curves and fail the pairwise difference check
        // below.
        if (row.sameBytesAs != nullptr)
            continue;

        SCOPED_TRACE (row.name);
        const auto bands = activeBands (parsePresetLines (row), row.activeBands);
        ASSERT_EQ (bands.size(), (size_t) row.activeBands);

        // The digital response depends on the sample rate, most near the top of the band, so each
        // curve is checked at three rates.
        for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (sampleRate);
            std::vector<double> curve;
            for (const double f : grid)
                curve.push_back (curveDb (bands, f, sampleRate));

            // A headphone correction, not an effect: the summed curve stays
            // within a few dB of flat and has no spikes or chasms between
            // neighbouring 1/48-octave points.
            const auto [lo, hi] = std::minmax_element (curve.begin(), curve.end());
            EXPECT_TRUE (std::isfinite (*lo) && std::isfinite (*hi));
            EXPECT_GT (*lo, -9.0);
            EXPECT_LT (*hi, 10.0);

            double largestStep = 0.0;
            for (size_t i = 1; i < curve.size(); ++i)
                largestStep = std::max (largestStep, std::abs (curve[i] - curve[i - 1]));
            EXPECT_LT (largestStep, 1.0);

            // Most of the audible band stays within ±8 dB; the extremes are
            // confined to the sub-bass and the top octave.
            for (size_t i = 0; i < grid.size(); ++i)
                if (grid[i] >= 40.0 && grid[i] <= 12000.0)
                    EXPECT_LT (std::abs (curve[i]), 8.0) << "at " << grid[i] << " Hz";

            // Only the 48 kHz curve of each distinct document is kept, giving eight for the
            // pairwise comparison.
            if (sampleRate == 48000.0)
                curves.push_back (curve);
        }
    }

    // Every configuration sounds different from every other: somewhere in
    // the band two curves differ by more than 1.5 dB.
    ASSERT_EQ (curves.size(), 8u);
    for (size_t i = 0; i < curves.size(); ++i)
        for (size_t j = i + 1; j < curves.size(); ++j)
        {
            double largestDifference = 0.0;
            for (size_t k = 0; k < grid.size(); ++k)
                largestDifference = std::max (largestDifference, std::abs (curves[i][k] - curves[j][k]));
            // Indexing presetTable() by curve number names the right rows because the eight
            // distinct documents are the first eight rows, in the order the curves were pushed.
            EXPECT_GT (largestDifference, 1.5) << presetTable()[i].name << " vs " << presetTable()[j].name;
        }
}

TEST (PresetDocuments, EveryActiveBandIsStableAtCommonRates)
{
    // A biquad is stable when both poles lie inside the unit circle:
    // |a2/a0| < 1 and |a1/a0| < 1 + a2/a0.
    for (const auto& row : presetTable())
    {
        SCOPED_TRACE (row.name);
        const auto bands = activeBands (parsePresetLines (row), row.activeBands);
        for (const double sampleRate : { 44100.0, 48000.0 })
            for (const auto& band : bands)
            {
                // The formulas assume a centre below Nyquist; ASSERT ends the test otherwise.
                ASSERT_LT (band.freq, sampleRate / 2.0);
                // Only the denominator matters for stability, computed as in bandMagnitudeDb; any
                // non-peak band is treated as a shelf.
                const double A = std::sqrt (std::pow (10.0, band.gain / 20.0));
                const double w0 = 2.0 * juce::MathConstants<double>::pi * band.freq / sampleRate;
                double a0, a1, a2;
                if (band.type == kTypePeak)
                {
                    const double alpha = std::sin (w0) / (2.0 * band.q);
                    a0 = 1.0 + alpha / A;
                    a1 = -2.0 * std::cos (w0);
                    a2 = 1.0 - alpha / A;
                }
                else
                {
                    const double beta = 2.0 * std::sqrt (A) * std::sin (w0) / (2.0 * band.q);
                    const double s = band.type == kTypeLowShelf ? 1.0 : -1.0;
                    a0 = (A + 1) + s * (A - 1) * std::cos (w0) + beta;
                    a1 = -s * 2.0 * ((A - 1) + s * (A + 1) * std::cos (w0));
                    a2 = (A + 1) + s * (A - 1) * std::cos (w0) - beta;
                }
                EXPECT_LT (std::abs (a2 / a0), 1.0) << band.freq << " Hz at " << sampleRate;
                // E.g. with a2/a0 = 0.9, |a1/a0| must stay below 1.9.
                EXPECT_LT (std::abs (a1 / a0), 1.0 + a2 / a0) << band.freq << " Hz at " << sampleRate;
            }
    }
}
