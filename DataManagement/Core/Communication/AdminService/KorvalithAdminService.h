// The admin web service's one operation the add-on calls, as input for
// soapcpp2. No WSDL exists; the messages are written down here and the build
// generates the client stubs from them (never committed).
//
// The namespace is a URN of our own; the SOAP action is that namespace
// followed by "/IKorvalithAdminService/GetAddOnVersionInfo".

//gsoap VarzoKorvalithAdminService service name:          KorvalithAdminService
//gsoap VarzoKorvalithAdminService service type:          IKorvalithAdminService
//gsoap VarzoKorvalithAdminService service namespace:     urn:topiqa:korvalith-admin-service
//gsoap VarzoKorvalithAdminService schema namespace:      urn:topiqa:korvalith-admin-service
//gsoap VarzoKorvalithAdminService schema elementForm:    qualified
//gsoap VarzoKorvalithAdminService schema attributeForm:  unqualified

// Request: the credential, then the full client token.
class _VarzoKorvalithAdminService__GetAddOnVersionInfo
{
public:
    std::wstring* authentication 0;
    std::wstring* token 0;
};

// Answer: an XML text with "Version" and "Location".
class _VarzoKorvalithAdminService__GetAddOnVersionInfoResponse
{
public:
    std::wstring* GetAddOnVersionInfoResult 0;
};

//gsoap VarzoKorvalithAdminService service method-protocol:  GetAddOnVersionInfo SOAP
//gsoap VarzoKorvalithAdminService service method-style:     GetAddOnVersionInfo document
//gsoap VarzoKorvalithAdminService service method-encoding:  GetAddOnVersionInfo literal
//gsoap VarzoKorvalithAdminService service method-action:    GetAddOnVersionInfo urn:topiqa:korvalith-admin-service/IKorvalithAdminService/GetAddOnVersionInfo
int __VarzoKorvalithAdminService__GetAddOnVersionInfo(
    _VarzoKorvalithAdminService__GetAddOnVersionInfo* VarzoKorvalithAdminService__GetAddOnVersionInfo,
    _VarzoKorvalithAdminService__GetAddOnVersionInfoResponse& VarzoKorvalithAdminService__GetAddOnVersionInfoResponse);
