#include "commit/rejection_report.h"

#include <stddef.h>

#include "base/commit_types.h"
#include "base/display_text.h"
#include "base/grapheme.h"
#include "base/shell_word.h"

namespace {

// Columns |text| (valid UTF-8) takes on a terminal: each character, a
// grapheme cluster, as wide as the line editor draws it without having
// asked the terminal (an emoji sequence two, not a column pair for each of
// its emoji).
size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = NextClusterEnd(text, at);
    columns += static_cast<size_t>(ClusterWidth(text.substr(at, end - at)));
    at = end;
  }
  return columns;
}

std::string_view RuleText(MessageVerdict::Rule rule) {
  using V = MessageVerdict;
  switch (rule) {
    case V::kSpaceAtStart: return "标题开头不能有空白";
    case V::kType: return "标题应以八种类型之一开头, 区分大小写";
    case V::kOpenParen: return "类型后应紧跟半角的“(”";
    case V::kEmptyScope: return "影响范围不能为空";
    case V::kSpaceInScope: return "影响范围两端不能有空白";
    case V::kColonSpace: return "影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格";
    case V::kEmptySubject: return "简短描述不能为空";
    case V::kSpaceInSubject: return "简短描述两端不能有空白";
    case V::kSecondLine: return "第二行应为空行";
    case V::kNone: break;
  }
  return "";
}

// |header|: the header the verdict is on.
std::string HintText(MessageVerdict::Hint hint, const MessageVerdict& verdict,
                     std::string_view header) {
  using V = MessageVerdict;
  switch (hint) {
    case V::kFullWidthColon: return "“：”是全角冒号, 应改成半角的“:”, 后面跟一个空格";
    case V::kFullWidthParen: return "“（”“）”是全角括号, 应改成半角的“(”“)”";
    case V::kNoSpaceAfterColon: return "冒号后要有一个空格, 如 fix(parser): handle empty input";
    case V::kTypeCase:
      return "类型区分大小写: 应写成“" + std::string(verdict.nearest_type->Name) + "”";
    case V::kTypeUnknown: {
      std::string_view written_type = header.substr(0, verdict.written_type_end);
      if (written_type.empty()) return "标题开头缺少类型";
      std::string text = "没有“" + SanitizeForDisplay(written_type) + "”这种类型";
      if (verdict.nearest_type)
        text += ", 最接近的是“" + std::string(verdict.nearest_type->Name) + "”";
      return text;
    }
    case V::kNoScope: return "类型后缺少用括号括起的影响范围, 如 feat(parser): add a flag";
    case V::kScopeEmpty: return "在括号里写上本次提交影响的范围, 如 fix(parser)";
    case V::kSubjectEmpty: return "在“): ”之后写上简短描述";
    case V::kBang:
      return "不用“!”标记不兼容变动: 去掉“!”, 在完整描述之后另起一段写“BREAKING CHANGE: 说明”";
    case V::kSecondLineText: return "标题只占一行, 与完整描述之间空一行";
    case V::kNotUtf8:
      return "标题中有不是 UTF-8 的字节 (显示为 \xEF\xBF\xBD), 请把提交信息存为 UTF-8";
  }
  return "";
}

}  // namespace

std::string RejectedHeaderLines(std::string_view cleaned, const MessageVerdict& verdict) {
  size_t header_end = cleaned.find('\n');
  std::string_view header = cleaned.substr(0, header_end);
  std::string report = "  ";
  report += SanitizeForDisplay(header);
  report += '\n';
  std::string_view marked = header;
  if (verdict.rule == MessageVerdict::kSecondLine) {
    std::string_view rest = cleaned.substr(header_end + 1);
    marked = rest.substr(0, rest.find('\n'));
    report += "  ";
    report += SanitizeForDisplay(marked);
    report += '\n';
  }
  size_t column = Columns(SanitizeForDisplay(marked.substr(0, verdict.offset)));
  report += "  ";
  report.append(column, ' ');
  report += "^ ";
  report += RuleText(verdict.rule);
  report += '\n';
  for (MessageVerdict::Hint hint : verdict.hints) {
    report += "提示: ";
    report += HintText(hint, verdict, header);
    report += '\n';
  }
  return report;
}

std::string LayoutLines() {
  std::string report =
      "格式: 类型(影响范围): 简短描述, 第二行空着, 完整描述从第三行开始; 例如\n"
      "  fix(parser): handle empty input\n"
      "类型 (区分大小写):";
  for (const CommitType& type : CommitTypes) {
    report += ' ';
    report += type.Name;
  }
  report += "\n";
  return report;
}

std::string RejectionReport(std::string_view cleaned, const MessageVerdict& verdict,
                            std::string_view kept_in) {
  // The first line in ASCII as well: git gui shows a hook's output as
  // Latin-1, where only that line still says why.
  std::string report =
      "tijiao: commit message not in the layout type(scope): subject\n"
      "tijiao: 提交信息不合格式, 未提交\n";
  report += RejectedHeaderLines(cleaned, verdict);
  report += LayoutLines();
  if (!kept_in.empty()) {
    std::string shown = SanitizeForDisplay(kept_in);
    report += "提交信息保存在 " + shown + "\n";
    report += "改好后可用 git commit -e -F " + ShellWord(shown) + " 再次提交\n";
  }
  report += "用 git commit --no-verify 可跳过这项检查\n";
  return report;
}

std::string UnchangedMessageWarning() {
  return "tijiao: 提交信息不合格式, 但与 HEAD 的提交信息相同, 照旧接受\n";
}
