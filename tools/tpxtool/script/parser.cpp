/*
 * Builds a Module from script text by recursive descent over a token list that is lexed in full
 * beforehand. Top-level declarations are appended to the Module in the order they are met, and
 * function bodies become trees of Stmt and Expr nodes. An include runs a nested parser that writes
 * into the same Module and shares the set of paths already taken. Names are recorded but not
 * looked up, so an undeclared or doubly declared one passes through here. The first error throws,
 * and no partial Module is returned.
 */
#include "parser.h"

#include <set>

#include "cp932.h"
#include "lexer.h"

namespace tpxscript {

namespace {

// Keywords arrive from the lexer as plain Ident tokens, so this list is what keeps them from being
// used as names. A new keyword has to be added here as well as where it is parsed.
bool IsKeyword(const std::string& s) {
  static const std::set<std::string> kKeywords = {
      "title", "screen", "system_variables", "system", "global", "const", "include", "export",
      "function", "var", "if", "else", "while", "for", "break", "continue", "return", "true",
      "false", "bit"};
  return kKeywords.count(s) > 0;
}

// Keeps the trailing slash so a relative name can be appended directly: lib/a.tps gives lib/, and
// a.tps gives an empty string.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class Parser {
 public:
  Parser(Module& m, const SourceReader& read, std::set<std::string>& seen)
      : m_(m), read_(read), seen_(seen) {}

  void ParseFile(const std::string& source, const std::string& fileName) {
    // The list is filled once and not changed during the parse, which keeps the Token references
    // taken throughout the class valid while i_ moves on.
    toks_ = Lex(source, fileName, LexMode::Script);
    i_ = 0;
    file_ = fileName;
    while (!At(TokenKind::End)) TopLevel();
  }

 private:
  const Token& Cur() const { return toks_[i_]; }
  const Token& Next() const { return toks_[i_ + 1 < toks_.size() ? i_ + 1 : i_]; }
  bool At(TokenKind k) const { return Cur().kind == k; }
  [[noreturn]] void Fail(const Token& t, const std::string& msg) const { throw ScriptError(t.pos, msg); }
  [[noreturn]] void Expected(const std::string& what) const {
    const Token& t = Cur();
    std::string found = t.kind == TokenKind::End ? "end of file" : "'" + t.text + "'";
    // A form the language does not have is named with what to write instead; only a plain
    // slip gets the bare "X expected".
    const std::string hint = Unsupported(what);
    Fail(t, hint.empty() ? what + " expected, found " + found : hint);
  }

  // What a form the language does not have would be written as instead, by the token where
  // the parse stopped (and the one before it).
  std::string Unsupported(const std::string& what) const {
    const Token& t = Cur();
    const Token* prev = i_ > 0 ? &toks_[i_ - 1] : nullptr;
    const bool afterClose = prev && (prev->IsPunct("]") || prev->IsPunct(")"));
    if (t.kind != TokenKind::Punct) return std::string();
    // Has to come before the next test, which also matches a closing bracket and would answer
    // a[i][j] with the advice meant for call results.
    if (t.IsPunct("[") && prev && prev->IsPunct("]"))
      return "an element of an element (a[i][j]) is not supported, only a variable can be indexed: copy the element "
             "into a variable first (var row = a[i]; row[j]) or use one key (a[i * W + j])";
    if (t.IsPunct("[") && afterClose)
      return "only a variable can be indexed, not a call's result or an expression in parentheses: store it in a "
             "variable first (var r = f(); r[i])";
    if (t.IsPunct("[")) return "there are no array literals: set the elements one by one (a[0] = x; a[1] = y;)";
    // Covers x++, where the parse stops at the second sign with the first behind it, and ++x,
    // where it stops at the first with the second ahead.
    if ((t.IsPunct("+") || t.IsPunct("-")) &&
        ((prev && prev->IsPunct(t.text.c_str())) || Next().IsPunct(t.text.c_str())))
      return "there is no " + t.text + t.text + ": write x " + t.text + "= 1";
    // In if (a = b) the parse stops at the = while wanting a closing parenthesis, and this hint is
    // given. Where an expression was wanted, the = is a plain slip and gets the ordinary message.
    if (t.IsPunct("=") && what != "an expression")
      return "an assignment is a statement, not a value: write each assignment as a statement of its own";
    if (t.IsPunct("&"))
      return "there are no bitwise operators: bit(x, n) tests bit n (&name is only a function's code offset)";
    if (t.IsPunct(",") && what == "']'") return "an element has one key: write a[i * W + j] for a table";
    if (t.IsPunct(":")) return "there is no ?: operator: use if and else";
    if (t.IsPunct("{") && afterClose && what == "';'")
      return "only if, while and for take a block: there is no switch or do statement";
    return std::string();
  }
  bool Accept(const char* punct) {
    if (!Cur().IsPunct(punct)) return false;
    ++i_;
    return true;
  }
  void Expect(const char* punct) {
    if (!Accept(punct)) Expected(std::string("'") + punct + "'");
  }
  bool AcceptWord(const char* word) {
    if (!Cur().IsIdent(word)) return false;
    ++i_;
    return true;
  }
  const Token& Name(const char* what) {
    if (!At(TokenKind::Ident) || IsKeyword(Cur().text)) Expected(what);
    return toks_[i_++];
  }
  int64_t IntLiteral(const char* what) {
    if (!At(TokenKind::Int)) Expected(what);
    return toks_[i_++].intValue;
  }

  // The first token is held in t before it is consumed, so range errors point at the start of the
  // declaration. A second title, screen or system_variables overwrites the earlier one, also
  // across included files.
  void TopLevel() {
    const Token& t = Cur();
    if (AcceptWord("title")) {
      if (!At(TokenKind::String)) Expected("the game title (a string)");
      m_.title = toks_[i_++].bytes;
      m_.haveTitle = true;
      if (m_.title.size() > 254) Fail(t, "the title is longer than 254 bytes in cp932");
      Expect(";");
    } else if (AcceptWord("screen")) {
      Screen(t);
    } else if (AcceptWord("system_variables")) {
      m_.systemVariablesPos = t.pos;
      int64_t n = IntLiteral("the number of system variables");
      if (n < 17 || n > 32767) Fail(t, "system_variables must be 17 … 32767 (slots 0-16 are the configuration)");
      m_.systemVariables = static_cast<int>(n);
      Expect(";");
    } else if (AcceptWord("system")) {
      SystemName s;
      const Token& n = Name("a name for the system variable");
      s.name = n.text;
      s.pos = n.pos;
      Expect("=");
      s.index = IntLiteral("the system variable's number");
      m_.systemNames.push_back(std::move(s));
      Expect(";");
    } else if (AcceptWord("global")) {
      do {
        Global g;
        const Token& n = Name("a global variable name");
        g.name = n.text;
        g.pos = n.pos;
        if (Accept("=")) g.init = Expression();
        m_.globals.push_back(std::move(g));
      } while (Accept(","));
      Expect(";");
    } else if (AcceptWord("const")) {
      Constant c;
      const Token& n = Name("a constant name");
      c.name = n.text;
      c.pos = n.pos;
      Expect("=");
      c.value = Expression();
      m_.constants.push_back(std::move(c));
      Expect(";");
    } else if (AcceptWord("include")) {
      Include(t);
    } else if (t.IsIdent("export") || t.IsIdent("function")) {
      // The word is looked at but not consumed, because FunctionDef takes export and function
      // itself and records whether export was there.
      FunctionDef();
    } else {
      Expected("a declaration (title, screen, system_variables, system, global, const, include, function)");
    }
  }

  // Relies on the lexer splitting 640x480 into the integer 640 and the identifier x480. The two
  // are joined again and compared as text.
  void Screen(const Token& t) {
    int64_t w = IntLiteral("the screen size (640x480 or 800x600)");
    if (!At(TokenKind::Ident) || Cur().text[0] != 'x') Expected("the screen size (640x480 or 800x600)");
    std::string size = std::to_string(w) + toks_[i_++].text;
    if (size == "640x480") m_.screen = 0;
    else if (size == "800x600") m_.screen = 1;
    else Fail(t, "the screen is 640x480 or 800x600, not " + size);
    Expect(";");
  }

  void Include(const Token& t) {
    if (!At(TokenKind::String)) Expected("a file name (a string)");
    std::string name = Cp932ToUtf8Lossy(toks_[i_++].bytes);
    Expect(";");
    // A relative name is resolved against the directory of the including file: b.tps included from
    // lib/a.tps becomes lib/b.tps.
    std::string path = (!name.empty() && name[0] == '/') ? name : DirectoryOf(file_) + name;
    // The path is marked before its file is read, so two files that include each other do not
    // loop, and a repeated include adds nothing. Paths are compared as spelled.
    if (!seen_.insert(path).second) return;
    std::string text;
    try {
      text = read_(path);
    } catch (const ScriptError& e) {
      // A file that cannot be read is reported at the include statement. Parsing happens outside
      // the try, so errors in the included text keep their own position.
      Fail(t, e.bare());
    }
    // The nested parser has its own tokens and index, so this one resumes right after the include,
    // with the included declarations already in the Module.
    Parser inner(m_, read_, seen_);
    inner.ParseFile(text, path);
  }

  void FunctionDef() {
    Function f;
    f.exported = AcceptWord("export");
    if (!AcceptWord("function")) Expected("'function'");
    const Token& n = Name("a function name");
    f.name = n.text;
    f.pos = n.pos;
    Expect("(");
    if (!Cur().IsPunct(")")) {
      do {
        const Token& p = Name("a parameter name");
        f.params.push_back({p.text, p.pos});
      } while (Accept(","));
    }
    Expect(")");
    if (!Cur().IsPunct("{")) Expected("'{'");
    f.body = Block();
    m_.functions.push_back(std::move(f));
  }

  StmtPtr NewStmt(Stmt::Kind k, const SourcePos& pos) {
    auto s = std::make_unique<Stmt>();
    s->kind = k;
    s->pos = pos;
    return s;
  }

  StmtPtr Block() {
    auto b = NewStmt(Stmt::Kind::Block, Cur().pos);
    Expect("{");
    while (!Cur().IsPunct("}")) {
      if (At(TokenKind::End)) Expected("'}'");
      b->body.push_back(Statement());
    }
    ++i_;
    return b;
  }

  StmtPtr Statement() {
    const Token& t = Cur();
    if (t.IsPunct("{")) return Block();
    if (AcceptWord("var")) {
      auto group = VarList(t);
      Expect(";");
      return group;
    }
    if (AcceptWord("if")) {
      auto s = NewStmt(Stmt::Kind::If, t.pos);
      s->value = Condition();
      s->then = Statement();
      // An else goes to the nearest if, since the inner Statement call gets to take it first.
      if (AcceptWord("else")) s->otherwise = Statement();
      return s;
    }
    if (AcceptWord("while")) {
      auto s = NewStmt(Stmt::Kind::While, t.pos);
      s->value = Condition();
      s->then = Statement();
      return s;
    }
    if (AcceptWord("for")) return For(t);
    if (AcceptWord("break")) {
      Expect(";");
      return NewStmt(Stmt::Kind::Break, t.pos);
    }
    if (AcceptWord("continue")) {
      Expect(";");
      return NewStmt(Stmt::Kind::Continue, t.pos);
    }
    if (AcceptWord("return")) {
      auto s = NewStmt(Stmt::Kind::Return, t.pos);
      if (!Cur().IsPunct(";")) s->value = Expression();
      Expect(";");
      return s;
    }
    auto s = Simple();
    Expect(";");
    return s;
  }

  // var a, b = e — a declaration list, with no scope of its own.
  StmtPtr VarList(const Token& t) {
    auto group = NewStmt(Stmt::Kind::Block, t.pos);
    // The name marks this Block as a declaration list. Braced blocks are built without it, which
    // is how the two can be told apart.
    group->name = "var";
    do {
      const Token& n = Name("a local variable name");
      auto v = NewStmt(Stmt::Kind::Var, n.pos);
      v->name = n.text;
      if (Accept("=")) v->value = Expression();
      group->body.push_back(std::move(v));
    } while (Accept(","));
    return group;
  }

  // for (init; condition; step) body — init and step are assignments or calls, each optional.
  StmtPtr For(const Token& t) {
    // The body list gets exactly two entries, init then step, with null for a part left out. A
    // missing condition leaves value unset, and the repeated statement goes in then.
    auto s = NewStmt(Stmt::Kind::For, t.pos);
    Expect("(");
    const Token& init = Cur();
    if (AcceptWord("var")) s->body.push_back(VarList(init));
    else s->body.push_back(Cur().IsPunct(";") ? nullptr : Simple());
    Expect(";");
    if (!Cur().IsPunct(";")) s->value = Expression();
    Expect(";");
    s->body.push_back(Cur().IsPunct(")") ? nullptr : Simple());
    Expect(")");
    s->then = Statement();
    return s;
  }

  ExprPtr Condition() {
    Expect("(");
    auto e = Expression();
    Expect(")");
    return e;
  }

  static bool IsAssignOp(const Token& t) {
    static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%="};
    for (const char* op : kOps)
      if (t.IsPunct(op)) return true;
    return false;
  }

  // An assignment (to a variable or an element) or an expression statement.
  StmtPtr Simple() {
    const Token& t = Cur();
    if (At(TokenKind::Ident) && !IsKeyword(t.text)) {
      if (IsAssignOp(Next())) {
        auto s = NewStmt(Stmt::Kind::Assign, t.pos);
        s->name = t.text;
        i_ += 1;
        s->op = toks_[i_++].text;
        s->value = Expression();
        return s;
      }
      // An element can start an assignment or an expression, and both look alike up to the closing
      // bracket. In a[i] += 2 an operator follows and the parsed key is kept. In a[i] + 1 the key
      // is dropped, the index goes back to the name, and everything is parsed again as an
      // expression.
      if (Next().IsPunct("[")) {
        size_t save = i_;
        i_ += 2;
        auto key = Expression();
        Expect("]");
        if (IsAssignOp(Cur())) {
          auto s = NewStmt(Stmt::Kind::AssignIndex, t.pos);
          s->name = t.text;
          s->index = std::move(key);
          s->op = toks_[i_++].text;
          s->value = Expression();
          return s;
        }
        i_ = save;
      }
    }
    auto s = NewStmt(Stmt::Kind::Expression, t.pos);
    s->value = Expression();
    return s;
  }

  ExprPtr NewExpr(Expr::Kind k, const SourcePos& pos) {
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->pos = pos;
    return e;
  }

  ExprPtr Binary(ExprPtr left, const Token& op, ExprPtr right) {
    auto e = NewExpr(Expr::Kind::Binary, op.pos);
    e->text = op.text;
    e->args.push_back(std::move(left));
    e->args.push_back(std::move(right));
    return e;
  }

  // Precedence climbing over the binary levels, loosest first.
  ExprPtr Expression() { return Level(0); }

  // Operands are parsed one level tighter, and the level past the table is Unary. In 1 + 2 * 3 the
  // + level takes 1, then asks the * level for its right side and gets 2 * 3 whole.
  ExprPtr Level(int level) {
    static const std::vector<std::vector<const char*>> kLevels = {
        {"||"}, {"&&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"+", "-"}, {"*", "/", "%"}};
    if (level == static_cast<int>(kLevels.size())) return Unary();
    auto left = Level(level + 1);
    for (;;) {
      const char* matched = nullptr;
      for (const char* op : kLevels[level])
        if (Cur().IsPunct(op)) matched = op;
      if (!matched) return left;
      const Token& op = toks_[i_++];
      // Folding into left groups equal operators from the left: 9 - 4 - 2 becomes (9 - 4) - 2,
      // because the right side is parsed a level tighter and cannot take the second minus.
      left = Binary(std::move(left), op, Level(level + 1));
    }
  }

  ExprPtr Unary() {
    const Token& t = Cur();
    if (Accept("-") || Accept("!")) {
      auto operand = Unary();
      // An empty text means the literal is not negated yet. So -5 becomes one Int marked with "-",
      // and in - -5 the outer minus wraps that Int in a Unary node.
      if (t.text == "-" && operand->kind == Expr::Kind::Int && operand->text.empty()) {
        operand->intValue = -operand->intValue;  // a negative literal, pushed as itself
        operand->text.assign(1, '-');  // not = "-": GCC 12 warns falsely (-Wrestrict) about that
        operand->pos = t.pos;
        return operand;
      }
      if (t.text == "-" && operand->kind == Expr::Kind::Float && operand->text[0] != '-') {
        operand->text = "-" + operand->text;
        operand->pos = t.pos;
        return operand;
      }
      auto e = NewExpr(Expr::Kind::Unary, t.pos);
      e->text = t.text;
      e->args.push_back(std::move(operand));
      return e;
    }
    if (Accept("&")) {
      const Token& n = Name("a function name after '&'");
      auto e = NewExpr(Expr::Kind::AddrOf, t.pos);
      e->text = n.text;
      return e;
    }
    return Primary();
  }

  ExprPtr Primary() {
    const Token& t = Cur();
    switch (t.kind) {
      case TokenKind::Int: {
        ++i_;
        auto e = NewExpr(Expr::Kind::Int, t.pos);
        e->intValue = t.intValue;
        bool hex = t.text.size() > 1 && (t.text[1] == 'x' || t.text[1] == 'X');
        // A decimal literal may reach 2147483648, one above the largest signed 32-bit value, so
        // that the minus applied in Unary can form -2147483648.
        if (!hex && t.intValue > 0x80000000LL) Fail(t, "integer " + t.text + " does not fit 32 bits");
        // Hex spells a 32-bit pattern, so a value with the top bit set turns negative: 0xFFFFFFFF
        // becomes 4294967295 - 4294967296 = -1.
        if (hex && t.intValue > 0x7FFFFFFF) e->intValue = t.intValue - 0x100000000LL;
        return e;
      }
      case TokenKind::Float: {
        ++i_;
        auto e = NewExpr(Expr::Kind::Float, t.pos);
        e->text = t.text;
        return e;
      }
      case TokenKind::String: {
        ++i_;
        auto e = NewExpr(Expr::Kind::String, t.pos);
        e->bytes = t.bytes;
        return e;
      }
      case TokenKind::Ident: return NamedPrimary();
      default: break;
    }
    if (Accept("(")) {
      // Parentheses leave no node of their own; the grouping shows only in the shape of the tree,
      // so -(5) folds just like -5.
      auto e = Expression();
      Expect(")");
      return e;
    }
    Expected("an expression");
  }

  // Takes at most one suffix after a name, a call or an index. A second bracket, as in a[i][j], is
  // left unread for the caller, whose failed Expect then explains it.
  ExprPtr NamedPrimary() {
    const Token& t = toks_[i_++];
    // These words are in the keyword list too, so they have to be handled before the keyword test
    // below refuses them.
    if (t.text == "true") return NewExpr(Expr::Kind::True, t.pos);
    if (t.text == "false") return NewExpr(Expr::Kind::False, t.pos);
    if (t.text == "bit") {
      auto e = NewExpr(Expr::Kind::BitTest, t.pos);
      Expect("(");
      e->args.push_back(Expression());
      Expect(",");
      e->args.push_back(Expression());
      Expect(")");
      return e;
    }
    if (IsKeyword(t.text)) Fail(t, "'" + t.text + "' cannot start an expression");
    if (Accept("(")) {
      auto e = NewExpr(Expr::Kind::Call, t.pos);
      e->text = t.text;
      if (!Cur().IsPunct(")")) {
        do e->args.push_back(Expression());
        while (Accept(","));
      }
      Expect(")");
      return e;
    }
    if (Accept("[")) {
      auto e = NewExpr(Expr::Kind::Index, t.pos);
      e->text = t.text;
      e->args.push_back(Expression());
      Expect("]");
      return e;
    }
    auto e = NewExpr(Expr::Kind::Name, t.pos);
    e->text = t.text;
    return e;
  }

  Module& m_;
  const SourceReader& read_;
  std::set<std::string>& seen_;
  std::vector<Token> toks_;
  size_t i_ = 0;
  std::string file_;
};

}  // namespace

Module ParseModule(const std::string& source, const std::string& fileName, const SourceReader& read) {
  Module m;
  m.start = {fileName, 1, 1};
  // The main file counts as taken from the start, so an include that leads back to it under the
  // same path is skipped.
  std::set<std::string> seen = {fileName};
  Parser p(m, read, seen);
  p.ParseFile(source, fileName);
  return m;
}

}  // namespace tpxscript
