#include "BriskletCapture/Shell/WhatsNewContent.h"

#include "CaptureCore/Shared/Shortcuts/KeyCodes.h"

namespace capture::app {

namespace {

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

}  // namespace

const std::vector<WhatsNewContent::OtherApp>& WhatsNewContent::otherApps() {
    static const std::vector<OtherApp> apps = {
        {"org.flameshot.Flameshot", "Flameshot", "flameshot"},
        {"org.ksnip.ksnip", "ksnip", "ksnip"},
    };
    return apps;
}

WhatsNewContent WhatsNewContent::make(const std::string& version, const std::vector<std::string>& conflicts,
                                      const std::vector<std::string>& failed, const std::string& runningApp) {
    WhatsNewContent content;
    const std::string numberKeys = KeyCodes::pcLabel(20, KeyCodes::command | KeyCodes::shift) + "·4·5";
    // Each row's texts become strings before the row is made: GCC 12 warned falsely
    // (-Warray-bounds) about copying a long literal into a row built in place.
    auto add = [&rows = content.rows](Kind kind, std::string text, std::string symbol) {
        rows.push_back(Row{kind, std::move(text), std::move(symbol)});
    };
    add(Kind::title, "브리스클릿 캡처 " + version, {});
    add(Kind::feature, "편집기·카드·녹화·설정 전반의 디자인과 완성도를 다듬었어요",
        "sparkles.rectangle.stack");
    add(Kind::feature,
        "빠른 접근 카드가 미리보기를 가리지 않는 하단 도크 디자인으로 바뀌고, 닫은 카드를 " +
            KeyCodes::pcLabel(6, KeyCodes::control | KeyCodes::option) + "로 다시 열 수 있어요",
        "rectangle.stack");
    add(Kind::feature,
        "주석 편집기에 한 번 누르는 즐겨찾기 색상, 바탕화면/이미지 배경, 16가지 그라디언트와 "
        "화면 고정 버튼이 "
        "들어왔어요",
        "paintpalette");
    add(Kind::feature,
        "트레이 메뉴에서 바탕화면 아이콘 숨기기 전환, 고정 창 모두 닫기, 자동 업데이트 확인을 바로 "
        "쓸 수 있어요",
        "arrow.down.circle");
    if (!conflicts.empty())
        add(Kind::systemConflict,
            "지금은 데스크톱의 스크린샷 단축키가 " + numberKeys +
                "를 먼저 가져가요. 데스크톱 설정의 키보드 "
                "단축키에서 " +
                joined(conflicts, "·") + " 단축키를 꺼 주세요.",
            "exclamationmark.triangle");
    if (!failed.empty())
        add(Kind::failedKeys,
            "다른 앱이 이미 쓰고 있어 켜지 못한 단축키: " + joined(failed, ", ") +
                ". 그 앱의 단축키를 끄고 브리스클릿 캡처를 다시 켜 주세요.",
            "exclamationmark.triangle");
    if (!runningApp.empty())
        add(Kind::otherApp,
            runningApp + "가 켜져 있으면 " + KeyCodes::pcModifiers(KeyCodes::command | KeyCodes::shift) +
                " 숫자 키를 먼저 가져갈 수 있어요. " + runningApp + " 설정 › 단축키에서 같은 키를 꺼 주세요.",
            "exclamationmark.triangle");
    add(Kind::hint, "단축키는 설정 › 단축키에서 언제든 바꿀 수 있어요.", {});
    return content;
}

}  // namespace capture::app
