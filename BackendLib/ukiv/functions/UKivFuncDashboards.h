#pragma once

// Functions that tell an expression where it runs: the application, the dashboards and their items,
// the marked UID texts that survive renaming, the overlay being computed, and translated texts.

#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TKivFunc_ApplicationName : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_ApplicationName)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// A function about the dashboard or the dashboard item the expression is shown in; only view
// expressions have them. The result is a text.
class TKivFunc_CurrentDashboardBase : public TKivNoParamFunc {
 public:
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
};

class TKivFunc_CurrentDashboard : public TKivFunc_CurrentDashboardBase {
  KIV_FUNCTION_CLASS(TKivFunc_CurrentDashboard)
  using TKivFunc_CurrentDashboardBase::TKivFunc_CurrentDashboardBase;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

class TKivFunc_CurrentDashboardItem : public TKivFunc_CurrentDashboardBase {
  KIV_FUNCTION_CLASS(TKivFunc_CurrentDashboardItem)
  using TKivFunc_CurrentDashboardBase::TKivFunc_CurrentDashboardBase;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_DashboardItemName : public TKivFunc_CurrentDashboardBase {
  KIV_FUNCTION_CLASS(TKivFunc_DashboardItemName)
  using TKivFunc_CurrentDashboardBase::TKivFunc_CurrentDashboardBase;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The marked UID text of a dashboard, dashboard item or table named by its name or marked UID.
class TKivFunc_ItemUIDBase : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}

 protected:
  // The kind letter of the marked text and the token code and kind its argument is parsed as.
  virtual char KindLetter() const = 0;
  virtual int32_t TokenCode() const = 0;
  virtual int32_t TokenKind() const = 0;
  virtual const char* NotFound() const = 0;
};

class TKivFunc_Dashboard : public TKivFunc_ItemUIDBase {
  KIV_FUNCTION_CLASS(TKivFunc_Dashboard)
  using TKivFunc_ItemUIDBase::TKivFunc_ItemUIDBase;

 protected:
  char KindLetter() const override { return 'D'; }
  int32_t TokenCode() const override;
  int32_t TokenKind() const override { return 3; }
  const char* NotFound() const override { return "Dashboard not found."; }
};

class TKivFunc_DashboardItem : public TKivFunc_ItemUIDBase {
  KIV_FUNCTION_CLASS(TKivFunc_DashboardItem)
  using TKivFunc_ItemUIDBase::TKivFunc_ItemUIDBase;

 protected:
  char KindLetter() const override { return 'S'; }
  int32_t TokenCode() const override;
  int32_t TokenKind() const override { return 9; }
  const char* NotFound() const override { return "Dashboard item not found or not unique."; }
};

class TKivFunc_TableUID : public TKivFunc_ItemUIDBase {
  KIV_FUNCTION_CLASS(TKivFunc_TableUID)
  using TKivFunc_ItemUIDBase::TKivFunc_ItemUIDBase;

 protected:
  char KindLetter() const override { return 'T'; }
  int32_t TokenCode() const override;
  int32_t TokenKind() const override { return 2; }
  const char* NotFound() const override { return "Table not found."; }
};

// The navigation groups above a dashboard, top first, then its internal name.
class TKivFunc_DashboardPath : public TKivConstnessFunc {
  KIV_FUNCTION_CLASS(TKivFunc_DashboardPath)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool ParamAcceptsList(int32_t) const override { return false; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  std::vector<std::string> FElements;
  int32_t FIndex = 0;
};

class TKivFunc_VisibleDashboardItems : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_VisibleDashboardItems)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  std::vector<TUID> FUIDs;
  int32_t FIndex = 0;
};

// The marked UID of the item that a marked attribute UID resolves to (a join's target).
class TKivFunc_BaseUID : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_BaseUID)
  using TKivFunction::TKivFunction;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // Finds the output for the text unless it is the last one.
  void Resolve(const std::string& text);

  std::string FSourceText{'\r', '\n', '\a'};
  std::string FOutput;
};

// A value the caller stores under a name of the class.
class TKivFunc_CallerVar : public TKivNoParamFunc {
 public:
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  virtual std::string CallerVariableName() const = 0;
};

class TKivFunc_OverlayName : public TKivFunc_CallerVar {
  KIV_FUNCTION_CLASS(TKivFunc_OverlayName)
  using TKivFunc_CallerVar::TKivFunc_CallerVar;
  std::string CallerVariableName() const override { return "TKivFunc_OverlayName"; }
};

class TKivFunc_OverlayUID : public TKivFunc_CallerVar {
  KIV_FUNCTION_CLASS(TKivFunc_OverlayUID)
  using TKivFunc_CallerVar::TKivFunc_CallerVar;
  std::string CallerVariableName() const override { return "TKivFunc_OverlayUID"; }
};

// The text in the end user's language, its placeholders filled in from pairs of name and value.
class TKivFunc_Translate : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_Translate)
  using TKivFunction::TKivFunction;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
