/*
 * Draws the profiler's ImGui window and holds the history behind its plot and averages. On a frame
 * where the window is not collapsed, one reading of the current times is recorded in gHistory, and
 * that same reading and the averages taken from the history feed the plot, the tables and the
 * copied text, so their numbers agree. Recording has to come before averaging and plotting, and
 * advancing the history after them. Font size, the FPS switch and the resolution scale come from
 * Config, where the first two can be changed from here, and the GPU section reads the host device
 * directly.
 */
#include "ui/profiler_window.h"

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "config/config.h"
#include "gpu/host_device.h"
#include "gpu/render_targets.h"
#include "window/display_snapshot.h"

namespace {

using Row = ProfilerRow;

constexpr float kMinFontScale = 0.1f;
constexpr float kMaxFontScale = 2.0f;

// The plot: nine lines over a fixed 0-20 ms axis with grid lines every 5 ms.
constexpr double kPlotMaxMs = 20.0;
// A whole number, because the grid loop counts in int: 0, 5, 10, 15 and 20 ms give five lines and
// labels.
constexpr int kPlotGridStepMs = 5;
// Measured in text lines so the plot grows with the profiler's font: a 16 px line gives a height
// of 144 px.
constexpr float kPlotHeightInLines = 9.0f;
constexpr float kPlotLineThickness = 1.0f;

// The order of kPlotLines is both the legend's order and the drawing order, so where two lines
// meet the later entry covers the earlier one.
struct PlotLine {
    const char* name;
    std::optional<Row> row; // nothing: the frame period
    ImU32 colour;
};

// clang-format off
const PlotLine kPlotLines[] = {
    {"Application",        std::nullopt,           IM_COL32(255, 255, 255, 255)},
    {"GPU Frame",          Row::GpuFrame,          IM_COL32(230,  80,  80, 255)},
    {"Present",            Row::Present,           IM_COL32( 90, 200,  90, 255)},
    {"Game Thread",        Row::GameThread,        IM_COL32( 80, 150, 255, 255)},
    {"Render-Thread Work", Row::RenderThreadWork,  IM_COL32(240, 200,  60, 255)},
    {"Present Wait",       Row::PresentWait,       IM_COL32(200, 110, 230, 255)},
    {"Frame Fence",        Row::FrameFence,        IM_COL32( 70, 220, 220, 255)},
    {"Swap Chain Acquire", Row::SwapChainAcquire,  IM_COL32(250, 140,  60, 255)},
    {"Frame End Wait",     Row::FrameEndWait,      IM_COL32(160, 160, 160, 255)},
};
// clang-format on

ProfilerHistory gHistory;

// The atlas's first font stands in when no default is set, so the atlas must hold at least one
// font.
ImFont* DefaultFont() {
    ImGuiIO& io = ImGui::GetIO();
    return io.FontDefault ? io.FontDefault : io.Fonts->Fonts[0];
}

// Acts on the item submitted last, so it must directly follow that item. The text goes through
// "%s" so that a percent sign in it is not read as a format.
void Tooltip(const char* text) {
    if (text && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Moves to the next column before writing, so the order of calls decides which column a text lands
// in.
void Cell(const std::string& text) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(text.c_str());
}

void NameCell(const char* name, const char* tooltip) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(name);
    Tooltip(tooltip);
}

// The "Frame Time" plot, full width: the nine histories oldest first, the
// "ms" axis from 0 to 20, and the legend below. (ImGui's own plots draw one
// line each; the lines are drawn as polylines on the window's draw list.)
void DrawFrameTimePlot() {
    const float width = ImGui::GetContentRegionAvail().x;
    const float lineHeight = ImGui::GetTextLineHeight();
    const ImVec2 size(width, lineHeight * kPlotHeightInLines);
    // Read before the button below, which moves the layout cursor past the plot.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Reserves the plot's space in the layout. Drawing on the draw list does not move the cursor,
    // so without this item the legend would land on top of the plot.
    ImGui::InvisibleButton("Frame Time", size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), ImGui::GetColorU32(ImGuiCol_FrameBg));

    const char* title = "Frame Time";
    const float titleWidth = ImGui::CalcTextSize(title).x;
    draw->AddText(ImVec2(origin.x + (size.x - titleWidth) * 0.5f, origin.y + style.FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), title);

    // The axis: "ms" and the tick labels on the left, the plot area beside.
    const float axisWidth = ImGui::CalcTextSize("20 ").x + ImGui::CalcTextSize("ms").x;
    const ImVec2 areaMin(origin.x + axisWidth + style.FramePadding.x,
                         origin.y + lineHeight + style.FramePadding.y * 2.0f);
    // Half a line stays free below the area because tick labels are centred on their grid lines:
    // the lower half of the "0" label needs that space.
    const ImVec2 areaMax(origin.x + size.x - style.FramePadding.x, origin.y + size.y - lineHeight * 0.5f);
    // In a very narrow window the labels and padding use up the width. Returning here leaves just
    // the background and the title, and avoids an inverted clip rectangle and a negative step.
    if (areaMax.x <= areaMin.x || areaMax.y <= areaMin.y) return;
    const float areaHeight = areaMax.y - areaMin.y;
    // Screen y grows downwards, so 0 ms maps to the bottom edge and 20 ms to the top. With an area
    // 120 px high, 5 ms lies 30 px above the bottom and 30 ms lies 60 px above the top edge.
    auto yOf = [&](double ms) { return areaMax.y - static_cast<float>(ms / kPlotMaxMs) * areaHeight; };

    draw->AddText(ImVec2(origin.x + style.FramePadding.x, (areaMin.y + areaMax.y - lineHeight) * 0.5f),
                  ImGui::GetColorU32(ImGuiCol_Text), "ms");
    for (int ms = 0; ms <= static_cast<int>(kPlotMaxMs); ms += kPlotGridStepMs) {
        const float y = yOf(ms);
        draw->AddLine(ImVec2(areaMin.x, y), ImVec2(areaMax.x, y), ImGui::GetColorU32(ImGuiCol_Border));
        const std::string label = std::to_string(ms);
        draw->AddText(
            ImVec2(areaMin.x - ImGui::CalcTextSize(label.c_str()).x - style.FramePadding.x, y - lineHeight * 0.5f),
            ImGui::GetColorU32(ImGuiCol_TextDisabled), label.c_str());
    }

    // Values above the axis leave the area: clipped.
    draw->PushClipRect(areaMin, areaMax, true);
    // N samples have N - 1 gaps between them, which puts the oldest sample exactly on the left
    // edge and the newest on the right.
    const float step = (areaMax.x - areaMin.x) / static_cast<float>(kProfilerHistorySize - 1);
    for (const PlotLine& line : kPlotLines) {
        const std::array<float, kProfilerHistorySize> values = gHistory.OldestFirst(line.row);
        ImVec2 points[kProfilerHistorySize];
        for (size_t i = 0; i < kProfilerHistorySize; ++i) points[i] = ImVec2(areaMin.x + step * i, yOf(values[i]));
        // The flags value 0 leaves the polyline open; a closed one would join the newest sample
        // back to the oldest.
        draw->AddPolyline(points, static_cast<int>(kProfilerHistorySize), line.colour, 0, kPlotLineThickness);
    }
    // Must come before the legend, which lies below the plot area in the same window and would
    // otherwise be clipped away.
    draw->PopClipRect();

    // The legend: a colour swatch and the name of each line, wrapping.
    const float swatch = lineHeight * 0.6f;
    for (size_t i = 0; i < std::size(kPlotLines); ++i) {
        const PlotLine& line = kPlotLines[i];
        const float itemWidth = swatch + style.ItemInnerSpacing.x + ImGui::CalcTextSize(line.name).x;
        // SameLine first moves the cursor behind the previous entry so that the width left there
        // can be measured; NewLine then ends the row if the entry does not fit. With 60 px left, a
        // 90 px entry wraps. The first entry is not tested, as it already starts a row.
        if (i > 0) {
            ImGui::SameLine();
            if (ImGui::GetContentRegionAvail().x < itemWidth) ImGui::NewLine();
        }
        const ImVec2 at = ImGui::GetCursorScreenPos();
        draw->AddRectFilled(ImVec2(at.x, at.y + (lineHeight - swatch) * 0.5f),
                            ImVec2(at.x + swatch, at.y + (lineHeight + swatch) * 0.5f), line.colour);
        // The swatch is only painted, so an empty item of its size moves the cursor past it for
        // the name.
        ImGui::Dummy(ImVec2(swatch, lineHeight));
        ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
        ImGui::TextUnformatted(line.name);
    }
}

// Opens a table with a header row of `columns`; false when it is clipped
// away (nothing to end).
bool BeginProfilerTable(const char* id, std::initializer_list<const char*> columns) {
    // After a false return the caller must not call EndTable; after a true one it must.
    if (!ImGui::BeginTable(id, static_cast<int>(columns.size()), ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg))
        return false;
    for (const char* column : columns) ImGui::TableSetupColumn(column);
    ImGui::TableHeadersRow();
    return true;
}

void DrawPerformanceTable(const ProfilerTimes& current, const ProfilerTimes& average) {
    if (!BeginProfilerTable("Performance", {"Name", "Current Time", "Average Time", "Current FPS", "Average FPS"}))
        return;
    for (const ProfilerTableRow& row : PerformanceRows) {
        ImGui::TableNextRow();
        NameCell(row.name, row.tooltip);
        // A row without a value function shows its name alone, and its other cells stay empty.
        if (!row.value) continue;
        // Each time is set against the frame period of its own set, current with current and
        // average with average. The average FPS is likewise formed from the averaged time, not by
        // averaging rates.
        const double now = row.value(current), mean = row.value(average);
        Cell(FormatTimeAndShare(now, current.framePeriod));
        Cell(FormatTimeAndShare(mean, average.framePeriod));
        Cell(row.fps ? FormatRowFps(now) : "N/A");
        Cell(row.fps ? FormatRowFps(mean) : "N/A");
    }
    ImGui::EndTable();
}

// A breakdown's rows: current and average times and their shares of the
// breakdown's whole (Render-Thread Work or Game Thread), current and average.
template <size_t N>
void DrawBreakdownRows(const std::array<ProfilerTableRow, N>& rows, const ProfilerTimes& current,
                       const ProfilerTimes& average, Row whole) {
    for (const ProfilerTableRow& row : rows) {
        ImGui::TableNextRow();
        NameCell(row.name, row.tooltip);
        if (!row.value) continue;
        const double now = row.value(current), mean = row.value(average);
        Cell(FormatTime(now));
        Cell(FormatTime(mean));
        Cell(FormatShares(now, current[whole], mean, average[whole]));
    }
}

// The command counts stand outside the table's condition, so they are still written when the table
// is clipped away.
void DrawRenderThreadBreakdown(const ProfilerTimes& current, const ProfilerTimes& average) {
    if (BeginProfilerTable("RT Breakdown", {"Name", "Current", "Average", "% of Render Thread Work"})) {
        DrawBreakdownRows(RenderThreadRows, current, average, Row::RenderThreadWork);
        ImGui::TableNextRow();
        NameCell("Total Acct.", TotalAccountedTooltip);
        Cell(FormatTime(RenderThreadAccounted(current)));
        Cell(FormatTime(RenderThreadAccounted(average)));
        // The last column of the total row gives the current Render-Thread Work in milliseconds
        // instead of a share, for comparison with the accounted sum beside it.
        Cell(fmt::format("(vs Render-Thread Work: {:.3f} ms)", current[Row::RenderThreadWork]));
        ImGui::EndTable();
    }
    ImGui::TextUnformatted("Per-Frame Command Counts");
    ImGui::SameLine();
    ImGui::TextDisabled("(last frame)");
    for (const std::string& line : CommandCountLines(current, ReadProfilerCounts()))
        ImGui::TextUnformatted(line.c_str());
}

void DrawGameThreadBreakdown(const ProfilerTimes& current, const ProfilerTimes& average) {
    if (!BeginProfilerTable("GT Breakdown", {"Name", "Current", "Average", "% of Game Thread"})) return;
    DrawBreakdownRows(GameThreadRows, current, average, Row::GameThread);
    ImGui::EndTable();
}

void DrawConfiguration() {
    ImGui::TextUnformatted("Profiler Font Size");
    // ImGui edits a local copy, and the setting is written only on a frame where the slider
    // changes it. AlwaysClamp also holds values typed into the slider to its limits. The window's
    // font was scaled before this point, so a new size shows from the next frame.
    float scale = Config::FiniteValue(Config::ProfilerFontScale);
    if (ImGui::SliderFloat("##ProfilerFontSize", &scale, kMinFontScale, kMaxFontScale, "%.2fx",
                           ImGuiSliderFlags_AlwaysClamp))
        Config::ProfilerFontScale.SetValue(scale);
    bool showFps = Config::ShowFPS.ReadValue();
    if (ImGui::Checkbox("Show FPS", &showFps)) Config::ShowFPS.SetValue(showFps);
}

// Needs an open table of two columns; the name gets no tooltip.
void TwoColumnRow(const char* name, const std::string& value) {
    ImGui::TableNextRow();
    NameCell(name, nullptr);
    Cell(value);
}

void DrawMemory(const ProfilerMemoryFigures& memory) {
    if (!ImGui::BeginTable("Memory", 2, ImGuiTableFlags_Borders)) return;
    TwoColumnRow("Heap Allocated", memory.heap);
    TwoColumnRow("Physical Heap Allocated", memory.physicalHeap);
    ImGui::EndTable();
}

const char* DeviceTypeName(plume::RenderDeviceType type) {
    switch (type) {
    case plume::RenderDeviceType::INTEGRATED: return "Integrated";
    case plume::RenderDeviceType::DISCRETE: return "Discrete";
    case plume::RenderDeviceType::VIRTUAL: return "Virtual";
    case plume::RenderDeviceType::CPU: return "CPU";
    case plume::RenderDeviceType::UNKNOWN: return "Unknown";
    }
    // Reached only by a value outside the listed cases.
    return "Unknown";
}

const char* PresentModeName(plume::RenderPresentMode mode) {
    switch (mode) {
    case plume::RenderPresentMode::IMMEDIATE: return "Immediate";
    case plume::RenderPresentMode::MAILBOX: return "Mailbox";
    case plume::RenderPresentMode::FIFO: return "FIFO";
    case plume::RenderPresentMode::FIFO_RELAXED: return "Unknown";
    }
    return "Unknown";
}

const char* Supported(bool value) {
    return value ? "Supported" : "Unsupported";
}
const char* Enabled(bool value) {
    return value ? "Enabled" : "Disabled";
}

// Multiplies in double and rounds to the nearest integer, halves away from zero: 1280 at 1.5 gives
// 1920, and 721 at 0.5 gives 361.
int ScaledSide(uint32_t side, float scale) {
    return static_cast<int>(std::lround(static_cast<double>(side) * scale));
}

void DrawGpu(GraphicsDevice& gpu) {
    const plume::RenderDeviceDescription& description = gpu.device->getDescription();
    const plume::RenderDeviceCapabilities& capabilities = gpu.device->getCapabilities();
    const RenderSize size = GetRenderSize();
    const float scale = Config::FiniteValue(Config::ResolutionScale);
    // The counter is a plain integer, so it is read through atomic_ref to allow for a concurrent
    // update. Relaxed order is enough because the number is only displayed and no other data
    // depends on it.
    const uint32_t idleWaits = std::atomic_ref<uint32_t>(gpu.gpuIdleWaits).load(std::memory_order_relaxed);
    if (ImGui::BeginTable("GPU", 2, ImGuiTableFlags_Borders)) {
        TwoColumnRow("API", gpu.vulkan ? "Vulkan" : "D3D12");
        TwoColumnRow("SDL Video Driver", PublishedDisplaySnapshot().driver);
        TwoColumnRow("Device", description.name);
        TwoColumnRow("Device Type", DeviceTypeName(description.type));
        // The double divisor keeps the fraction: 8589934592 bytes read as "8192.00 MiB".
        TwoColumnRow("VRAM", fmt::format("{:.2f} MiB", description.dedicatedVideoMemory / double(1 << 20)));
        TwoColumnRow("GPU Waits", fmt::format("{}", idleWaits));
        TwoColumnRow("Buffer Uploads", fmt::format("{}", BufferUploadCount.load(std::memory_order_relaxed)));
        // The render size comes first and the same size times the resolution scale in brackets:
        // 1280x720 at 1.5 reads "1280x720 (1920x1080)".
        TwoColumnRow("Resolution", fmt::format("{}x{} ({}x{})", size.width, size.height, ScaledSide(size.width, scale),
                                               ScaledSide(size.height, scale)));
        ImGui::EndTable();
    }
    if (ImGui::TreeNode("Devices")) {
        if (ImGui::BeginTable("Devices", 2, ImGuiTableFlags_Borders)) {
            int number = 0;
            for (const std::string& name : gpu.renderInterface->getDeviceNames()) {
                ImGui::TableNextRow();
                Cell(fmt::format("Device #{}", number++));
                Cell(name);
            }
            ImGui::EndTable();
        }
        // Pairs with the opened tree node, not with the table, so it runs even when the table was
        // clipped away.
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Features")) {
        if (ImGui::BeginTable("Features", 2, ImGuiTableFlags_Borders)) {
            TwoColumnRow("Dynamic Depth Bias", Supported(capabilities.dynamicDepthBias));
            TwoColumnRow("GPU Upload Heap", Supported(capabilities.gpuUploadHeap));
            TwoColumnRow("Hardware Resolve Modes", Supported(capabilities.resolveModes));
            // The "Enabled" rows come from the device object's own flags, while the "Supported"
            // rows beside them report capabilities.
            TwoColumnRow("Hardware Resolve", Enabled(gpu.hardwareResolve));
            TwoColumnRow("Hardware Depth Resolve", Enabled(gpu.hardwareDepthResolve));
            TwoColumnRow("Present Wait", Supported(capabilities.presentWait));
            // The swap chain can be null, so it is tested before its present modes are queried; on
            // D3D12 both rows are left out.
            if (gpu.vulkan && gpu.swapChain) {
                TwoColumnRow("Mailbox Present Mode",
                             Supported(gpu.swapChain->isPresentModeSupported(plume::RenderPresentMode::MAILBOX)));
                TwoColumnRow("Present Mode", PresentModeName(gpu.swapChain->getPresentMode()));
            }
            TwoColumnRow("Triangle Fan", Supported(capabilities.triangleFan));
            TwoColumnRow("UMA", Supported(capabilities.uma));
            ImGui::EndTable();
        }
        ImGui::TreePop();
    }
}

void DrawWindowContents() {
    const ProfilerTimes current = ReadCurrentProfilerTimes();
    // Comes before Averages and the plot so that both can take in this frame's reading.
    gHistory.Record(current);
    const ProfilerTimes average = gHistory.Averages();

    if (ImGui::CollapsingHeader("Performance", ImGuiTreeNodeFlags_DefaultOpen)) {
        DrawFrameTimePlot();
        if (ImGui::Button("Copy Stats"))
            ImGui::SetClipboardText(FormatCopyStats(current, average, ReadProfilerCounts()).c_str());
        DrawPerformanceTable(current, average);
    }
    // Outside the header's block, so the history moves on even while the Performance section is
    // folded.
    gHistory.Advance();

    if (ImGui::CollapsingHeader("Render-Thread Breakdown")) DrawRenderThreadBreakdown(current, average);
    if (ImGui::CollapsingHeader("Game-Thread Breakdown")) DrawGameThreadBreakdown(current, average);
    if (ImGui::CollapsingHeader("Configuration", ImGuiTreeNodeFlags_DefaultOpen)) DrawConfiguration();
    // Without memory figures the section's header is missing too, not just its table.
    if (std::optional<ProfilerMemoryFigures> memory = ReadProfilerMemoryFigures()) {
        if (ImGui::CollapsingHeader("Memory")) DrawMemory(*memory);
    }
    // The header is evaluated first, so it is drawn even while there is no host device; swapping
    // the operands would hide it.
    if (ImGui::CollapsingHeader("GPU") && HostDevice) DrawGpu(*HostDevice);
}

} // namespace

// Hands out the object the window itself records into, not a copy; it lives as long as the
// process.
ProfilerHistory& TheProfilerHistory() {
    return gHistory;
}

// The font must not be null, and its Scale is changed only for the duration of the call. A null
// `open` gives a window without a close button; otherwise ImGui sets it to false when the button
// is pressed.
void DrawProfilerWindow(ImFont* font, bool* open) {
    const float previousScale = font->Scale;
    // Sizes the text relative to the default font, whatever size this font was loaded at: with a
    // default of 24 px, a font of 12 px and a setting of 0.5, the scale is 2 x 0.5 = 1 and the
    // text is 12 px high. It is set before PushFont, which takes the scale into account.
    font->Scale = DefaultFont()->FontSize / font->FontSize * Config::FiniteValue(Config::ProfilerFontScale);
    ImGui::PushFont(font);
    if (ImGui::Begin("Profiler", open)) DrawWindowContents();
    // ImGui requires End even when Begin returned false for a collapsed window.
    ImGui::End();
    ImGui::PopFont();
    font->Scale = previousScale;
}
