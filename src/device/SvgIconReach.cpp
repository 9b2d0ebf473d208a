// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/SvgIconReach.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace
{
// Attributes whose numbers end up as coordinates or sizes of what is drawn.
const char* const geometricAttributes[] = {
    "d",  "points", "x",  "y",     "x1",     "y1",           "x2",        "y2", "cx", "cy",      "r",    "rx",
    "ry", "fx",     "fy", "width", "height", "stroke-width", "font-size", "dx", "dy", "viewBox", "style"};

// Elements whose "use" references are followed: deeper chains are refused outright.
constexpr int deepestReference = 8;
// Elements visited in all, references included: more is no icon.
constexpr int mostVisits = 200000;

/** How far a point can be from the origin after a chain of transforms, for a point that
    was `d` from it before: at most gain * d + offset. */
struct Reach
{
    double gain = 1.0;
    double offset = 0.0;

    Reach then(const Reach& inner) const { return {gain * inner.gain, gain * inner.offset + offset}; }
    double of(double distance) const { return gain * std::abs(distance) + offset; }
};

/** The numbers in an attribute's text. Only a style holds colours and references; in any
    other the framework's readers pass over a "#" and read the digits after it. */
std::vector<double> numbersIn(const juce::String& text, bool coloursPossible = false)
{
    std::vector<double> numbers;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const auto c = *p;
        if (c == '#' && coloursPossible)
        {
            // A colour ("#1e3800") or a reference ("url(#a1e9)") is no number.
            ++p;
            while (!p.isEmpty() && juce::CharacterFunctions::isLetterOrDigit(*p))
                ++p;
        }
        else if (juce::CharacterFunctions::isDigit(c) || c == '.' || c == '-' || c == '+')
        {
            const auto start = p;
            const double value = juce::CharacterFunctions::readDoubleValue(p);
            if (p == start)
                ++p;
            else
                numbers.push_back(value);
        }
        else
        {
            ++p;
        }
    }
    return numbers;
}

double largestOf(const std::vector<double>& numbers)
{
    double largest = 0.0;
    for (double n : numbers)
        largest = std::isfinite(n) ? std::max(largest, std::abs(n)) : HUGE_VAL;
    return largest;
}

/** The numbers of the first transform function in text as the framework's reader takes
    them: the words between the first "(" and the ")" after it, split at spaces and commas,
    each read for its leading number (0 for a word without one). Counting them any other way
    can shift a large number into a place the reader does not put it. */
std::vector<double> transformArguments(const juce::String& text)
{
    juce::StringArray words;
    words.addTokens(text.fromFirstOccurrenceOf("(", false, false).upToFirstOccurrenceOf(")", false, false),
                    ", ", "");
    words.removeEmptyStrings(true);
    std::vector<double> numbers;
    for (int i = 0; i < words.size() && i < 6; ++i)
        numbers.push_back(words[i].getFloatValue());
    return numbers;
}

/** What one transform function can do to a point, for the function the reader takes it
    for: it goes by how the remaining text starts ("scale41(2)" scales), so a name that
    only ends with a function's name counts too, whichever is larger. */
Reach reachOfFunction(const juce::String& rest, const std::vector<double>& args)
{
    const auto name = rest.upToFirstOccurrenceOf("(", false, false).trim().toLowerCase();
    const auto is = [&](const char* function)
    { return rest.startsWithIgnoreCase(function) || name.endsWith(function); };
    const auto arg = [&](size_t i, double fallback) { return i < args.size() ? args[i] : fallback; };
    Reach step{0.0, 0.0};
    bool known = false;
    const auto take = [&](Reach r)
    {
        step = {std::max(step.gain, r.gain), std::max(step.offset, r.offset)};
        known = true;
    };
    if (is("matrix"))
    {
        const double a = arg(0, 1), b = arg(1, 0), c = arg(2, 0), d = arg(3, 1);
        take({std::max(std::abs(a) + std::abs(c), std::abs(b) + std::abs(d)),
              std::abs(arg(4, 0)) + std::abs(arg(5, 0))});
    }
    if (is("translate"))
        take({1.0, std::abs(arg(0, 0)) + std::abs(arg(1, 0))});
    if (is("scale"))
        take({std::max(std::abs(arg(0, 1)), std::abs(arg(1, arg(0, 1)))), 0.0});
    if (is("rotate"))
    {
        // About a centre: there and back again around the rotation. The reader keeps bounds
        // as upright boxes, and the box around a turned box is wider by |cos| + |sin|.
        const double angle = juce::degreesToRadians(arg(0, 0));
        take({std::abs(std::cos(angle)) + std::abs(std::sin(angle)),
              2.0 * (std::abs(arg(1, 0)) + std::abs(arg(2, 0)))});
    }
    if (is("skewx") || is("skewy"))
        take({1.0 + std::abs(std::tan(juce::degreesToRadians(arg(0, 0)))), 0.0});
    // Where the text does not start with a function's name the reader applies none, which
    // may reach further than a shrinking one whose name only ends the text.
    bool readerKnows = false;
    for (const char* function : {"matrix", "translate", "scale", "rotate", "skewx", "skewy"})
        readerKnows = readerKnows || rest.startsWithIgnoreCase(function);
    if (known && !readerKnows)
        take({1.0, 0.0});
    return known ? step : Reach{};
}

/** What one "transform" attribute can do to a point: each function's gain and offset, in
    the order they apply. A value that is not finite makes the reach infinite. */
Reach reachOfTransform(const juce::String& text)
{
    Reach reach;
    // Between functions the reader passes over white space only.
    auto rest = text.trimStart();
    while (rest.containsChar('('))
    {
        const auto args = transformArguments(rest);
        const Reach step = reachOfFunction(rest, args);
        rest = rest.fromFirstOccurrenceOf(")", false, false).trimStart();
        if (!std::isfinite(step.gain) || !std::isfinite(step.offset) || largestOf(args) == HUGE_VAL)
            return {HUGE_VAL, HUGE_VAL};
        reach = reach.then(step);
    }
    return reach;
}

/** A view box maps its own coordinates onto the element's width and height. */
Reach reachOfViewBox(const juce::XmlElement& e)
{
    const auto box = numbersIn(e.getStringAttribute("viewBox"));
    if (box.size() < 4)
        return {};
    const auto width = numbersIn(e.getStringAttribute("width"));
    const auto height = numbersIn(e.getStringAttribute("height"));
    const double w = width.empty() ? box[2] : width.front();
    const double h = height.empty() ? box[3] : height.front();
    if (box[2] == 0.0 || box[3] == 0.0)
        return {};
    const double gain = std::max(std::abs(w / box[2]), std::abs(h / box[3]));
    return {gain, gain * (std::abs(box[0]) + std::abs(box[1]))};
}

/** A transform as the framework's reader builds it from the text: the same functions, read
    the same way, in floats as it keeps them. Unlike the reach above this is no bound but
    the very matrix a text's runs are given. */
juce::AffineTransform readerTransform(juce::String t)
{
    juce::AffineTransform result;
    while (t.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens(t.fromFirstOccurrenceOf("(", false, false).upToFirstOccurrenceOf(")", false, false),
                         ", ", "");
        tokens.removeEmptyStrings(true);
        float n[6];
        for (int i = 0; i < 6; ++i)
        {
            const float value = tokens[i].getFloatValue();
            n[i] = std::isfinite(value) ? value : 0.0f;
        }
        juce::AffineTransform step;
        if (t.startsWithIgnoreCase("matrix"))
            step = juce::AffineTransform(n[0], n[2], n[4], n[1], n[3], n[5]);
        else if (t.startsWithIgnoreCase("translate"))
            step = juce::AffineTransform::translation(n[0], n[1]);
        else if (t.startsWithIgnoreCase("scale"))
            step = juce::AffineTransform::scale(n[0], n[tokens.size() > 1 ? 1 : 0]);
        else if (t.startsWithIgnoreCase("rotate"))
            step = juce::AffineTransform::rotation(juce::degreesToRadians(n[0]), n[1], n[2]);
        else if (t.startsWithIgnoreCase("skewX"))
            step = juce::AffineTransform::shear(std::tan(juce::degreesToRadians(n[0])), 0.0f);
        else if (t.startsWithIgnoreCase("skewY"))
            step = juce::AffineTransform::shear(0.0f, std::tan(juce::degreesToRadians(n[0])));
        result = step.followedBy(result);
        t = t.fromFirstOccurrenceOf(")", false, false).trimStart();
    }
    return result;
}

struct Placement
{
    juce::AffineTransform transform;
    /** A view box with an aspect ratio fitted what is inside to a size: the reader scales
        by it, and this walk does not follow how. */
    bool fitted = false;
};

/** The reader keeps a text's runs in one group whose bounds follow them. Each time those
    bounds change it moves every run back by the change, but a run's transform stays fixed
    about where the run was, so a turned run lands off by (I - A) times the change, and the
    next change moves it by that again. Where I - A stretches (a turn past 60 degrees, or a
    small turn with a scale) two runs drift apart and five already reach past an int; spans
    are moved with them and drift them too. Runs that are only scaled, flipped or moved land
    exactly. */
bool runsDrift(const Placement& placement)
{
    const auto& t = placement.transform;
    if (t.mat01 == 0.0f && t.mat10 == 0.0f)
        return false;
    if (placement.fitted)
        return true;
    const double p = 1.0 - t.mat00, q = -double(t.mat01), r = -double(t.mat10), s = 1.0 - t.mat11;
    // The largest singular value of I - A.
    const double squares = p * p + q * q + r * r + s * s;
    const double det = p * s - q * r;
    const double largest =
        std::sqrt((squares + std::sqrt(std::max(0.0, squares * squares - 4.0 * det * det))) / 2.0);
    return !(largest < 1.0);
}

struct Walk
{
    juce::HashMap<juce::String, const juce::XmlElement*> byId;
    double limit = 0.0;
    int visits = 0;

    /** The reader gives each run of a text the whole enclosing transform of its own, and
        as the runs are added to their group their bounds are placed with it again and
        again (a rotated and scaled text of two runs already overflows): the transform is
        counted once more for every run. A run reaches as far as its characters at the
        font's size. */
    bool textReachesTooFar(const juce::XmlElement& e, const Reach& reach, const Placement& placed) const
    {
        int runs = 0;
        int characters = 0;
        int parts = 0;
        for (const auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
            {
                ++runs;
                characters += child->getText().length();
            }
            if (child->isTextElement() || child->hasTagNameIgnoringNamespace("tspan"))
                ++parts;
        }
        if (parts > 1 && runsDrift(placed))
            return true;
        Reach compounded = reach;
        for (int i = 0; i < runs; ++i)
        {
            compounded = compounded.then(reach);
            if (!(compounded.gain <= limit) || !(compounded.offset <= limit))
                return true;
        }
        const double fontSize = std::max(16.0, largestOf(numbersIn(e.getStringAttribute("font-size"))));
        double place = 0.0;
        for (const char* name : {"x", "y", "dx", "dy"})
            place += largestOf(numbersIn(e.getStringAttribute(name)));
        return !(compounded.of(place + fontSize * (characters + 1)) <= limit);
    }

    /** `placed` is the reader's own transform for what is drawn here, `reach` a bound of it. */
    bool tooFar(const juce::XmlElement& e, Reach reach, Placement placed, int references)
    {
        if (++visits > mostVisits)
            return true;
        if (e.hasAttribute("transform"))
            placed.transform =
                readerTransform(e.getStringAttribute("transform")).followedBy(placed.transform);
        // The reader applies a group's transform to the bounds of what it already placed
        // with that transform once more when it repaints them, so each counts twice.
        for (const char* name : {"transform", "gradientTransform"})
        {
            const Reach own = reachOfTransform(e.getStringAttribute(name));
            reach = reach.then(own).then(own);
        }
        if (!(reach.gain <= limit) || !(reach.offset <= limit))
            return true;
        for (const char* name : geometricAttributes)
            if (e.hasAttribute(name) &&
                !(reach.of(largestOf(numbersIn(e.getStringAttribute(name), juce::String(name) == "style"))) <=
                  limit))
                return true;
        if ((e.hasTagNameIgnoringNamespace("text") || e.hasTagNameIgnoringNamespace("tspan")) &&
            textReachesTooFar(e, reach, placed))
            return true;
        if (e.hasAttribute("viewBox"))
        {
            const Reach box = reachOfViewBox(e);
            reach = reach.then(box).then(box);
            placed.fitted = placed.fitted || e.getStringAttribute("preserveAspectRatio").trim().isNotEmpty();
        }
        if (e.hasTagNameIgnoringNamespace("use"))
        {
            auto target = e.getStringAttribute("xlink:href", e.getStringAttribute("href")).trim();
            if (target.startsWithChar('#') && byId.contains(target.substring(1)))
            {
                if (references >= deepestReference)
                    return true;
                const Reach moved = reach.then(
                    {1.0, std::abs(e.getDoubleAttribute("x")) + std::abs(e.getDoubleAttribute("y"))});
                if (tooFar(*byId[target.substring(1)], moved, placed, references + 1))
                    return true;
            }
        }
        for (const auto* child : e.getChildIterator())
            if (tooFar(*child, reach, placed, references))
                return true;
        return false;
    }
};
} // namespace

bool SvgIconReach::reachesTooFar(const juce::XmlElement& root, double limit)
{
    Walk walk;
    walk.limit = limit;
    std::vector<const juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        const auto* e = pending.back();
        pending.pop_back();
        if (e->hasAttribute("id"))
            walk.byId.set(e->getStringAttribute("id"), e);
        for (const auto* child : e->getChildIterator())
            pending.push_back(child);
    }
    return walk.tooFar(root, {}, {}, 0);
}
