// SPDX-License-Identifier: MIT
// The server's replies as the source reads them: the parts kept, the values of a line, its
// history, the scrape intervals, and the failure of every kind of bad reply.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pressure/sources/prometheus_answer.h"
#include "pressure/sources/prometheus_reply.h"

namespace {

HttpReply ok(std::string body) { return HttpReply{200, std::move(body), "", false}; }

const char* const vector_of_two =
    R"({"status":"success","data":{"resultType":"vector","result":[)"
    R"({"metric":{"instance":"a:1","job":"node"},"value":[1700000000.5,"12.5"]},)"
    R"({"metric":{"job":"node","instance":"b:2"},"value":[1700000000.5,"101.2"]}]}})";

TEST(PrometheusReply, KeepsStatusSeriesAndPointsOfVectorsAndMatrices) {
  PromReply reply;
  std::string error;
  ASSERT_TRUE(parse_prometheus_reply(vector_of_two, reply, error)) << error;
  EXPECT_EQ(reply.status, "success");
  EXPECT_EQ(reply.result_type, "vector");
  ASSERT_EQ(reply.series.size(), 2u);
  EXPECT_EQ(reply.series[1].instance, "b:2");
  ASSERT_EQ(reply.series[0].points.size(), 1u);
  EXPECT_DOUBLE_EQ(reply.series[0].points[0].time, 1700000000.5);
  EXPECT_DOUBLE_EQ(reply.series[0].points[0].value, 12.5);

  const char* matrix =
      R"({"warnings":[[{"x":[]}]],"status":"success","data":{"result":[{"metric":{"instance":"a:1"},)"
      R"("values":[[10,"1"],[12,"NaN"],[14,"3e0"]]}],"resultType":"matrix"}})";
  ASSERT_TRUE(parse_prometheus_reply(matrix, reply, error)) << error;
  EXPECT_EQ(reply.result_type, "matrix");
  ASSERT_EQ(reply.series.size(), 1u);
  ASSERT_EQ(reply.series[0].points.size(), 3u);
  EXPECT_DOUBLE_EQ(reply.series[0].points[2].time, 14);
  EXPECT_DOUBLE_EQ(reply.series[0].points[2].value, 3);
  EXPECT_TRUE(std::isnan(reply.series[0].points[1].value));
  EXPECT_EQ(reply.bad_value, "NaN");
}

TEST(PrometheusReply, RefusesWhatIsNotAPrometheusReply) {
  struct Case {
    std::string body;
    const char* error_start;
  } cases[] = {
      {"<html>502 Bad Gateway</html>", "the reply is not JSON ("},
      {"", "the reply is not JSON ("},
      {R"({"status":"success")", "the reply is not JSON ("},
      {R"({"status":"success"} trailing)", "the reply is not JSON ("},
      {R"(["status","success"])", "the reply is JSON but not Prometheus's"},
      {R"({"data":{}})", "the reply is JSON but not Prometheus's"},
      {std::string(100000, '['), "the reply nests deeper than 16 levels"},
  };
  for (const Case& c : cases) {
    PromReply reply;
    std::string error;
    EXPECT_FALSE(parse_prometheus_reply(c.body, reply, error)) << c.body.substr(0, 40);
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
  }
}

TEST(PrometheusAnswer, TheLineValueOfEachKindOfReply) {
  struct Case {
    HttpReply reply;
    const char* instance;
    double value;  // NaN: a gap with `failure`
    const char* failure;
  } cases[] = {
      {ok(vector_of_two), "a:1", 12.5, ""},
      {ok(vector_of_two), "b:2", 100, ""},   // held to 100
      {ok(vector_of_two), "c:3", 12.5, ""},  // a reply without the label: its only series
      {ok(R"({"status":"success","data":{"resultType":"vector","result":[]}})"), "a:1", no_value,
       "no data for this instance"},
      {ok(R"({"status":"success","data":{"result":[{"metric":{"instance":"a:1"},"value":[1,"abc"]}]}})"),
       "a:1", no_value, "the value 'abc' is not a number"},
      {ok(R"({"status":"success","data":{"result":[{"metric":{"instance":"a:1"},"value":[1,null]}]}})"),
       "a:1", no_value, "the value 'null' is not a number"},
      {ok(R"({"status":"success","data":{"result":[{"metric":{"instance":"a:1"},"value":[1,"+Inf"]}]}})"),
       "a:1", no_value, "the value '+Inf' is not a number"},
      {ok(R"({"status":"error","errorType":"bad_data","error":"parse error:\nunexpected"})"), "a:1",
       no_value, "bad_data: parse error: unexpected"},
      {ok(R"({"status":"sucess"})"), "a:1", no_value, "the server says \"status\":\"sucess\""},
      {ok("404 page not found"), "a:1", no_value,
       "the reply is not JSON (parse error at line 1, column 5: syntax error while parsing value - "
       "invalid literal; last read: '404 p'; expected end of input)"},
      {HttpReply{404, "404 page not found", "", false}, "a:1", no_value, "HTTP 404"},
      {HttpReply{400, R"({"status":"error","errorType":"bad_data","error":"1:10: parse error"})",
                 "", false},
       "a:1", no_value, "HTTP 400: bad_data: 1:10: parse error"},
      {HttpReply{503, "Service Unavailable", "", false}, "a:1", no_value, "HTTP 503"},
      {HttpReply{302, "", "", false}, "a:1", no_value, "HTTP 302 (redirects are not followed)"},
      {HttpReply{0, "", "cannot connect to the server", false}, "a:1", no_value,
       "cannot connect to the server"},
  };
  for (const Case& c : cases) {
    const LineValue line = instant_value(c.reply, c.instance);
    SCOPED_TRACE(c.reply.body);
    EXPECT_EQ(line.failure, c.failure);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(line.value));
    } else {
      EXPECT_DOUBLE_EQ(line.value, c.value);
    }
  }
}

TEST(PrometheusAnswer, OnlyAReplyOfTheServerBelowFiveHundredCountsAsItsAnswer) {
  EXPECT_TRUE(server_answered(HttpReply{200, "", "", false}));
  EXPECT_TRUE(server_answered(HttpReply{404, "", "", false}));
  EXPECT_FALSE(server_answered(HttpReply{503, "", "", false}));
  EXPECT_FALSE(server_answered(HttpReply{0, "", "no reply within 2 s", true}));
}

TEST(PrometheusAnswer, HistoryFallsOnItsStepsWithGapsWhereNoPointIs) {
  const HttpReply reply = ok(
      R"({"status":"success","data":{"resultType":"matrix","result":[{"metric":{"instance":"a:1"},)"
      R"("values":[[100,"1"],[104,"3"],[105,"9"],[106,"x"],[110,"5"],[90,"7"]]}]}})");
  std::vector<double> values;
  EXPECT_EQ(range_values(reply, "a:1", 100, 2, 5, values), "the value 'x' is not a number");
  ASSERT_EQ(values.size(), 5u);
  EXPECT_DOUBLE_EQ(values[0], 1);
  EXPECT_TRUE(std::isnan(values[1]));
  EXPECT_DOUBLE_EQ(values[2], 3);  // 105 lies between two steps: no answer to this query
  EXPECT_TRUE(std::isnan(values[3]));
  EXPECT_TRUE(std::isnan(values[4]));  // 110 is past the last step (108)

  EXPECT_EQ(range_values(HttpReply{0, "", "cannot connect to the server", false}, "a:1", 100, 2, 3,
                         values),
            "cannot connect to the server");
  EXPECT_EQ(values.size(), 3u);
  EXPECT_TRUE(std::isnan(values[2]));
}

TEST(PrometheusAnswer, ScrapeIntervalsFromTheConfigurationOrTheDefaultWithItsReason) {
  const HttpReply config = ok(
      R"({"status":"success","data":{"yaml":"global:\n  scrape_interval: 1s\nscrape_configs:\n)"
      R"(- job_name: slow\n  scrape_interval: 5s\n  static_configs:\n  - targets:\n    - b:2\n"}})");
  const std::vector<std::string> instances = {"a:1", "b:2"};
  std::vector<ScrapeInterval> intervals = intervals_from_config(config, instances);
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_EQ(describe_interval(intervals[0]), "1s (global)");
  EXPECT_EQ(describe_interval(intervals[1]), "5s (job slow)");

  intervals = intervals_from_config(HttpReply{403, "forbidden", "", false}, instances);
  EXPECT_EQ(describe_interval(intervals[1]),
            "15s (the default: the configuration could not be read: HTTP 403)");
  intervals = intervals_from_config(ok(R"({"status":"success","data":{}})"), instances);
  EXPECT_EQ(describe_interval(intervals[0]),
            "15s (the default: the configuration's reply holds no YAML)");
}

}  // namespace
