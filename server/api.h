#pragma once
// The endpoints of each feature, registered by the service. Each
// api_<feature>.cpp parses, validates and answers; the rules live in
// core_<feature>.cpp.
#include <string>

#include "server/api_common.h"

namespace server {

void AddIdentityRoutes(Routes& routes, const ApiContext& ctx);     // /identity/*, /auth/*
void AddPlayerRoutes(Routes& routes, const ApiContext& ctx);       // /player/*
void AddContentRoutes(Routes& routes, const ApiContext& ctx);      // word lists, catalogue, daily pictures
void AddChestRoutes(Routes& routes, const ApiContext& ctx);        // /pictoraQuest/chest/*
void AddAchievementRoutes(Routes& routes, const ApiContext& ctx);  // /pictoraQuest/achievement/*
void AddSessionRoutes(Routes& routes, const ApiContext& ctx);      // /session/timestamp, session records
void AddRankingRoutes(Routes& routes, const ApiContext& ctx);      // /pictoraQuest/rating/*
void AddAnalyticsRoutes(Routes& routes, const ApiContext& ctx);    // /analytics/events
// The ranking answer's JSON text for page `page` of `size` rows.
std::string RankingJson(const RankingView& view, int64_t page, int64_t size);

// A picture below /pictures/: a plain GET without a token.
void ServePicture(const ApiContext& ctx, const Request& req, Response& res, const std::string& relative);

}  // namespace server
