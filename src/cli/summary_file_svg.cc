// The balance as a picture: for each class, every destination's share of
// it beside the whole dataset's, in two panels (images holding the class,
// boxes of the class). Each class has an axis of its own, so that a class
// in 1% of the images shows its differences as plainly as one in 40%; the
// whole's share is also a dashed line across the class's bars. The file
// stands alone: no script, no font or style from elsewhere.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/summary_file.h"

namespace parcelmix::cli {

namespace {

using summary_text::share;

// Okabe and Ito's palette, which reads under every common colour
// blindness, without its yellow (too pale on white), then a few of Tol's.
constexpr const char* destination_colours[] = {"#0072B2", "#E69F00", "#009E73", "#CC79A7", "#D55E00",
                                               "#56B4E9", "#999933", "#882255", "#44AA99", "#332288"};
constexpr const char* whole_colour = "#3a3a3a";
constexpr const char* font = "'DejaVu Sans', 'Liberation Sans', Arial, Helvetica, sans-serif";

// The layout, in pixels.
constexpr double margin = 24;
constexpr double class_column = 170;  // the class's name and counts
constexpr double bar_span = 250;      // a share of the whole axis
constexpr double value_room = 100;    // the share and its distance after an axis
constexpr double panel_gap = 26;
constexpr double row_height = 15;  // one destination's bar and gap
constexpr double bar_height = 11;
constexpr double block_head = 22;  // above a class's bars: its name, the axis
constexpr double block_gap = 12;
constexpr double character_width = 6.6;  // of 11px text, for the label column
constexpr std::size_t longest_label = 24;

std::string escaped(const std::string& text) {
  std::string xml;
  for (const char character : summary_text::utf8(text)) {
    switch (character) {
      case '&':
        xml += "&amp;";
        break;
      case '<':
        xml += "&lt;";
        break;
      case '>':
        xml += "&gt;";
        break;
      case '"':
        xml += "&quot;";
        break;
      case '\'':
        xml += "&#39;";
        break;
      default:
        // XML 1.0 allows no other control character than tab and line ends.
        if (static_cast<unsigned char>(character) < 0x20 && character != '\t' && character != '\n') {
          xml += "\xEF\xBF\xBD";
        } else {
          xml += character;
        }
    }
  }
  return xml;
}

// At most longest_label characters of text (UTF-8 ones, not bytes), the
// cut marked with an ellipsis.
std::string shortened(const std::string& text) {
  const std::string valid = summary_text::utf8(text);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < valid.size(); ++at) {
    if ((static_cast<unsigned char>(valid[at]) & 0xC0) == 0x80) continue;
    if (++characters == longest_label) return valid.substr(0, at) + "\xE2\x80\xA6";
  }
  return valid;
}

std::size_t characters_of(const std::string& text) {
  std::size_t characters = 0;
  for (const char character : text) characters += (static_cast<unsigned char>(character) & 0xC0) != 0x80;
  return characters;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string percent(double value) {
  if (value == 0) return "0%";
  char text[32];
  // Rare classes need the second decimal to tell their parts apart.
  std::snprintf(text, sizeof text, value < 0.01 ? "%.2f%%" : "%.1f%%", 100 * value);
  return text;
}

// A difference of shares in percentage points, signed: "+1.7", "-0.25".
std::string points(double difference) {
  char text[32];
  const double magnitude = std::fabs(100 * difference);
  // Equal shares, but for the last bits of a division.
  if (magnitude < 0.005) return u8"\u00B10";  // a \u escape takes four digits: "±0"
  std::snprintf(text, sizeof text, magnitude < 1 ? "%s%.2f" : "%s%.1f", difference < 0 ? "\xE2\x88\x92" : "+",
                magnitude);
  return text;
}

// The axis's end: the smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a
// power of ten that reaches the largest share, and 100% at most.
double axis_end(double largest) {
  if (largest <= 0) return 1;
  static const double steps[] = {1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
  double power = 1;
  while (power / 10 >= largest) power /= 10;
  while (power < largest) power *= 10;
  power /= 10;
  for (const double step : steps) {
    if (step * power >= largest * (1 - 1e-12)) return std::min(1.0, step * power);
  }
  return std::min(1.0, 10 * power);
}

std::string text_at(double x, double y, const std::string& content, const std::string& attributes) {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" + content + "</text>\n";
}

// One series: the whole dataset or a destination.
struct Series {
  std::string name;
  std::string colour;
  bool view;
  const plan::ClassCounts* counts;
};

enum class Measure { images, boxes };

std::optional<double> share_of(const Series& series, Measure measure, std::size_t c) {
  const plan::ClassCounts& counts = *series.counts;
  return measure == Measure::images ? share(counts.images[c], counts.samples) : share(counts.boxes[c], counts.objects);
}

std::string tooltip(const Series& series, Measure measure, std::size_t c, const std::string& class_name) {
  const plan::ClassCounts& counts = *series.counts;
  const bool images = measure == Measure::images;
  const std::size_t count = images ? counts.images[c] : counts.boxes[c];
  const std::size_t of = images ? counts.samples : counts.objects;
  return escaped(series.name + ": " + class_name + " in " + std::to_string(count) + " of " + std::to_string(of) +
                 (images ? " images" : " boxes"));
}

// The bars of one class in one panel, from x0 and top.
std::string panel_block(const std::vector<Series>& series, Measure measure, std::size_t c,
                        const std::string& class_name, double x0, double top) {
  double largest = 0;
  for (const Series& one : series) largest = std::max(largest, share_of(one, measure, c).value_or(0));
  const double end = axis_end(largest);
  const double bars_top = top + block_head;
  const double bars_bottom = bars_top + row_height * series.size() - (row_height - bar_height);
  const char* measure_name = measure == Measure::images ? "images" : "boxes";
  std::string svg = "<g class=\"panel\" data-class=\"" + escaped(class_name) + "\" data-measure=\"" + measure_name +
                    "\" data-axis-end=\"" + summary_text::decimal(end) + "\" data-span=\"" + number(bar_span) + "\">\n";
  svg += text_at(x0 + bar_span, top + block_head - 6, "axis 0\xE2\x80\x93" + percent(end),
                 "text-anchor=\"end\" font-size=\"10\" fill=\"#777\"");
  for (std::size_t row = 0; row < series.size(); ++row) {
    const double y = bars_top + row_height * row;
    svg += "<rect x=\"" + number(x0) + "\" y=\"" + number(y) + "\" width=\"" + number(bar_span) + "\" height=\"" +
           number(bar_height) + "\" fill=\"#f0f0f0\"/>\n";
    const auto value = share_of(series[row], measure, c);
    if (!value) {
      svg += text_at(x0 + 4, y + bar_height - 2, "empty", "font-size=\"10\" fill=\"#777\"");
      continue;
    }
    const double width = *value / end * bar_span;
    svg += "<rect class=\"bar\" data-part=\"" + escaped(series[row].name) + "\" data-class=\"" + escaped(class_name) +
           "\" data-measure=\"" + measure_name + "\" data-share=\"" + summary_text::decimal(*value) + "\" x=\"" +
           number(x0) + "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" + number(bar_height) +
           "\" fill=\"" + series[row].colour + "\"" + (series[row].view ? " fill-opacity=\"0.55\"" : "") + "><title>" +
           tooltip(series[row], measure, c, class_name) + "</title></rect>\n";
    // The shares in a column of their own after the axis, where the dashed
    // line never crosses them; each part's with its distance from the whole's.
    std::string label = percent(*value);
    const auto whole = share_of(series.front(), measure, c);
    if (row != 0 && whole) label += "<tspan fill=\"#777\"> " + points(*value - *whole) + "</tspan>";
    // A destination without a class the dataset has stands out in red.
    const bool missing = *value == 0 && whole.value_or(0) > 0;
    svg += text_at(
        x0 + bar_span + 6, y + bar_height - 1.5, label,
        missing ? "font-size=\"10.5\" font-weight=\"bold\" fill=\"#C0392B\"" : "font-size=\"10.5\" fill=\"#222\"");
  }
  // The whole dataset's share across every bar of the class.
  if (const auto whole = share_of(series.front(), measure, c)) {
    const double x = x0 + *whole / end * bar_span;
    svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(bars_top - 2) + "\" x2=\"" + number(x) + "\" y2=\"" +
           number(bars_bottom + 2) + "\" stroke=\"" + whole_colour +
           "\" stroke-width=\"1.2\" stroke-dasharray=\"3,2\"/>\n";
  }
  return svg + "</g>\n";
}

std::string measure_text(const char* name, const std::optional<double>& value) {
  char text[64];
  if (value) {
    std::snprintf(text, sizeof text, "%s %.4g", name, *value);
  } else {
    std::snprintf(text, sizeof text, "%s undefined", name);
  }
  return text;
}

}  // namespace

std::string summary_svg(const BalanceReport& report) {
  std::vector<Series> series = {{"all", whole_colour, false, &report.counts.whole}};
  std::size_t widest_name = 3;
  for (std::size_t index = 0; index < report.destinations.size(); ++index) {
    // A fold's training view takes the colour of the fold's val group, paler.
    const std::size_t hue = index < report.groups ? index : index - report.groups;
    const char* colour = destination_colours[hue % (sizeof destination_colours / sizeof *destination_colours)];
    series.push_back({report.destinations[index], colour, index >= report.groups, &report.counts.destinations[index]});
    widest_name = std::max(widest_name, characters_of(shortened(report.destinations[index])));
  }
  const double label_column = std::max(50.0, character_width * static_cast<double>(widest_name) + 12);
  const double images_x = margin + class_column + label_column;
  const double boxes_x = images_x + bar_span + value_room + panel_gap;
  const double width = boxes_x + bar_span + value_room + margin;
  const double block_height = block_head + row_height * series.size() + block_gap;
  const std::size_t class_count = report.class_names.size();

  // The picture's height depends on how many rows the legend wraps into,
  // so the body comes first and the opening tag, which states the size, last.
  const plan::ClassCounts& whole = report.counts.whole;
  std::string body = "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  body +=
      text_at(margin, margin + 14, "Class balance of the split", "font-size=\"20\" font-weight=\"bold\" fill=\"#111\"");
  std::string about = std::to_string(whole.samples) + " samples, " + std::to_string(whole.objects) + " objects, " +
                      std::to_string(class_count) + " classes in " + std::to_string(report.groups) + " groups";
  const std::size_t views = report.destinations.size() - report.groups;
  if (views != 0) about += " and " + std::to_string(views) + " views";
  body += text_at(margin, margin + 36, escaped(about), "font-size=\"13\" fill=\"#333\"");
  const plan::BalanceMeasures& measures = report.measures;
  const std::string balance = measure_text("LD", measures.label_distribution) + " \xC2\xB7 ED " +
                              summary_text::decimal(std::round(measures.examples_distribution * 100) / 100) +
                              " \xC2\xB7 FZ " + std::to_string(measures.groups_missing_a_class) + " \xC2\xB7 " +
                              measure_text("LPD", measures.label_pair_distribution) +
                              "   (over the groups; 0 is a perfect balance; undefined where a group is empty "
                              "or every sample of one holds a label)";
  body += text_at(margin, margin + 56, escaped(balance), "font-size=\"12\" fill=\"#333\"");

  // The legend: every series with its colour; views are paler, since they
  // hold other groups' samples again.
  double legend_x = margin;
  double legend_y = margin + 74;
  for (std::size_t index = 0; index < series.size(); ++index) {
    const Series& one = series[index];
    const std::string label = shortened(one.name) + (index == 0 ? " (whole dataset)" : one.view ? " (view)" : "");
    const double item_width = 22 + character_width * static_cast<double>(characters_of(label)) + 18;
    if (legend_x + item_width > width - margin && legend_x > margin) {
      legend_x = margin;
      legend_y += 18;
    }
    body += "<rect x=\"" + number(legend_x) + "\" y=\"" + number(legend_y) + "\" width=\"14\" height=\"11\" fill=\"" +
            one.colour + "\"" + (one.view ? " fill-opacity=\"0.55\"" : "") + "/>\n";
    body += text_at(legend_x + 19, legend_y + 10, escaped(label), "font-size=\"11\" fill=\"#222\"");
    legend_x += item_width;
  }
  const double titles_y = legend_y + 40;
  body +=
      text_at(images_x, titles_y, "Images holding the class", "font-size=\"13\" font-weight=\"bold\" fill=\"#111\"");
  body += text_at(images_x, titles_y + 15, "share of each part&#39;s images; each class on its own axis",
                  "font-size=\"11\" fill=\"#555\"");
  body += text_at(boxes_x, titles_y, "Boxes of the class", "font-size=\"13\" font-weight=\"bold\" fill=\"#111\"");
  body += text_at(boxes_x, titles_y + 15, "share of each part&#39;s boxes; dashed: the whole dataset",
                  "font-size=\"11\" fill=\"#555\"");
  const double first_block = titles_y + 24;
  if (class_count == 0) {
    body += text_at(margin, first_block + 30, "No annotation names a class.", "font-size=\"13\" fill=\"#555\"");
  }
  for (std::size_t c = 0; c < class_count; ++c) {
    const double top = first_block + block_height * c;
    const std::string& name = report.class_names[c];
    body += "<line x1=\"" + number(margin) + "\" y1=\"" + number(top) + "\" x2=\"" + number(width - margin) +
            "\" y2=\"" + number(top) + "\" stroke=\"#dddddd\"/>\n";
    body += "<text x=\"" + number(margin) + "\" y=\"" + number(top + block_head + 8) +
            "\" font-size=\"13\" font-weight=\"bold\" fill=\"#111\"><title>" + escaped(name) + "</title>" +
            escaped(shortened(name)) + "</text>\n";
    body += text_at(margin, top + block_head + 24,
                    std::to_string(whole.images[c]) + " images, " + std::to_string(whole.boxes[c]) + " boxes",
                    "font-size=\"11\" fill=\"#555\"");
    for (std::size_t row = 0; row < series.size(); ++row) {
      body += text_at(images_x - 8, top + block_head + row_height * row + bar_height - 1.5,
                      escaped(shortened(series[row].name)), "text-anchor=\"end\" font-size=\"11\" fill=\"#333\"");
    }
    body += panel_block(series, Measure::images, c, name, images_x, top);
    body += panel_block(series, Measure::boxes, c, name, boxes_x, top);
  }
  const double height = first_block + block_height * std::max<std::size_t>(class_count, 1) + margin;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
                    number(height) + "\" font-family=\"" + font + "\">\n";
  svg += body + "</svg>\n";
  return svg;
}

}  // namespace parcelmix::cli
