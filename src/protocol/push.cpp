/*
 * Carries push operations to the server and results back as JSON. The two decoders differ in
 * strictness: decodeOperation turns unusable members into empty values and leaves judgement to its
 * caller, while decodePushAnswer lets MalformedMessage out. An entity's state travels through
 * addEntityState and decodeEntityState, as it does in a pull change.
 */
#include "protocol/push.h"

#include "protocol/members.h"

namespace mnemara::protocol {

Json encodeOperation(const PushOperation &operation)
{
    Json dependencies = Json::array();
    for (const QString &id : operation.dependencies)
        dependencies.push_back(toStd(id));
    Json json = objectWithRoom(9);
    json["operation_id"] = textOrNull(operation.operationId);
    json["device_id"] = toStd(operation.deviceId);
    json["client_sequence"] = operation.clientSequence;
    json["dependencies"] = std::move(dependencies);
    json["entity_type"] = toStd(operation.entityType);
    json["entity_id"] = toStd(operation.entityId);
    json["action"] = toStd(operation.action);
    json["base_version"] = operation.baseVersion;
    // The entity type itself is the key: a "card" operation carries its content under "card". A
    // delete has no content and so gets no such member.
    if (operation.content)
        json[toStd(operation.entityType)] = *operation.content;
    return json;
}

PushOperation decodeOperation(const Json &json)
{
    PushOperation operation;
    // A non-object gives an operation with no id, empty texts and zero numbers.
    if (!json.is_object())
        return operation;
    operation.operationId = textMember(json, "operation_id");
    operation.deviceId = textMember(json, "device_id").value_or(QString());
    operation.clientSequence = members::integer(json, "client_sequence").value_or(0);
    // present() is used instead of list(), which would throw on a value that is not an array. From
    // ["a", 5, "b"] the ids a and b are kept, in order.
    if (const Json *dependencies = members::present(json, "dependencies"); dependencies && dependencies->is_array())
        for (const Json &dependency : *dependencies)
            if (dependency.is_string())
                operation.dependencies.append(toQString(dependency.get<std::string>()));
    operation.entityType = textMember(json, "entity_type").value_or(QString());
    operation.entityId = textMember(json, "entity_id").value_or(QString());
    operation.action = textMember(json, "action").value_or(QString());
    operation.baseVersion = members::integer(json, "base_version").value_or(0);
    // Needs entityType read above, since it names the member to look up; without a type there is
    // no key. Content of any JSON type but null is copied as it stands.
    if (!operation.entityType.isEmpty())
        if (const Json *content = members::present(json, toStd(operation.entityType).c_str()))
            operation.content = *content;
    return operation;
}

Json encodeResult(const PushResult &result)
{
    Json json = objectWithRoom(8);
    json["operation_id"] = textOrNull(result.operationId);
    json["status"] = toStd(result.status);
    if (result.error)
        json["error"] = toStd(*result.error);
    addEntityState(json, result.state);
    // The type and id are written only beside a version, so a result without one decodes with both
    // empty.
    if (result.entityVersion) {
        json["entity_type"] = toStd(result.entityType);
        json["entity_id"] = toStd(result.entityId);
        json["entity_version"] = *result.entityVersion;
    }
    return json;
}

std::vector<PushResult> decodePushAnswer(const QString &account, const Json &answer)
{
    std::vector<PushResult> results;
    // An answer that is not an object also comes back as no results, because list() finds no
    // member in it.
    const Json *list = members::list(answer, "results");
    if (!list)
        return results;
    for (const Json &json : *list) {
        PushResult result;
        result.operationId = textMember(json, "operation_id");
        result.status = textMember(json, "status").value_or(QString());
        result.error = textMember(json, "error");
        // The state's members sit directly in the result object, next to "status". A bad snapshot
        // throws here and discards the results decoded before it.
        result.state = decodeEntityState(account, json);
        result.entityType = textMember(json, "entity_type").value_or(QString());
        result.entityId = textMember(json, "entity_id").value_or(QString());
        result.entityVersion = members::integer(json, "entity_version");
        results.push_back(std::move(result));
    }
    return results;
}

} // namespace mnemara::protocol
