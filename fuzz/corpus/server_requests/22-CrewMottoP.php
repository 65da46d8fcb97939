POST
/System/Blockbout/CrewMottoP.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&CrewID=1&CrewPrivacy=1&CrewMotto=new%2520motto&scra=8e426405627bed41df3577338f78df55