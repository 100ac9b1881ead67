// Puts articles into a program's article file through the program's own
// file access, as the program would insert them: a test's starting data.
// Each article is a number and its PACK and MARK flags; an insert that
// fails stops the test with the number it failed on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <span>

#include "article/article_file.h"
#include "driver/program.h"
#include "field_codec/field_codec.h"

namespace arpk::testing {

struct TestArticle {
  double number;
  const char* pack;
  const char* mark;
};

inline void LoadArticles(Program& p, std::span<const TestArticle> articles) {
  for (const TestArticle& a : articles) {
    ClearArticleRecord(p.article);
    auto real = DoubleToReal(a.number);
    std::copy(real->begin(), real->end(), p.article.Record.begin() + kArticleNumberOffset);
    SetCountedText(p.article.Record, kPackFlagOffset, 1, a.pack);
    SetCountedText(p.article.Record, kMarkFlagOffset, 1, a.mark);
    p.article.ActionCode = ActInsert;
    ArticleFileAccess(p.article);
    ASSERT_TRUE(p.article.LastOk) << a.number;
  }
}

// A braced list of articles: LoadArticles(p, {{1, "J", "J"}, {2, "N", "J"}}).
inline void LoadArticles(Program& p, std::initializer_list<TestArticle> articles) {
  LoadArticles(p, std::span<const TestArticle>(articles.begin(), articles.size()));
}

}  // namespace arpk::testing
