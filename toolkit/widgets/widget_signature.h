// A widget's drawing state as bytes: two equal signatures draw the same pixels, so a redraw
// pass can tell which widgets changed since the frame before.
#pragma once

#include <string>

struct Label;
struct Button;
struct CheckButton;
struct Entry;
struct GraphWidget;
struct ListView;

// Each replaces `out` with the signature; callbacks and fields only the handlers read are left
// out, and so is the graph's left margin, which its draw computes from the rest.
void signature_of(const Label& label, std::string& out);
void signature_of(const Button& button, std::string& out);
void signature_of(const CheckButton& check, std::string& out);
void signature_of(const Entry& entry, std::string& out);
void signature_of(const GraphWidget& graph, std::string& out);
void signature_of(const ListView& list, std::string& out);
