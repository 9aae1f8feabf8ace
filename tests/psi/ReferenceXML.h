#pragma once
// The tables a reference analyser wrote as XML (*.tstables.xml): elements with their attributes.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// One element of an XML file with its attributes and child elements.
struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::vector<Element> children;
};

// The elements under the root of a reference XML file (enough XML for these files: tags and
// attributes, no text, no entities in the attributes compared).
inline std::vector<Element> ReadReferenceXML(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    static const std::regex attr(R"re(([\w:]+)="([^"]*)")re");
    Element root;
    std::vector<Element*> open{&root};
    bool inRoot = false;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const size_t end = xml.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = xml.substr(at + 1, end - at - 1);
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
        if (tag[0] == '/') {
            if (open.size() > 1) open.pop_back();
            continue;
        }
        const bool closed = tag.back() == '/';
        Element e;
        e.name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        for (std::sregex_iterator m(tag.begin(), tag.end(), attr), none; m != none; ++m) {
            e.attrs[(*m)[1]] = (*m)[2];
        }
        if (!inRoot) {  // the root element itself
            inRoot = true;
            continue;
        }
        open.back()->children.push_back(std::move(e));
        if (!closed) open.push_back(&open.back()->children.back());
    }
    return root.children;
}
