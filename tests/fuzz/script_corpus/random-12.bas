Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 2
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 36
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Select Case (Floor((gd / 55223)) Mod (Twice(gi) * &h0F))
    Case 0, 1
      For i3 = (Limit \ (&h9F Mod 0)) To Surface1.ScrollX
        gp = Make(Twice(Abs((-40 \ gi))))
        If False Then Exit For
      Next
    Case 2 To 5
      ga(ga(Abs((-65 * 3)))) = 53097
    Case Else
      If ((&h3F + gi) < ga(gi) And False) Then
        gp = Make(Twice(Limit))
        gd = Sin(RGB(ga(-30) And 255, 0, 0))
      ElseIf True Then
      Else
        Touch gsa(0)
      End If
  End Select
  While Surface1.KeyTest(Key.Left)
    gp = Make(Surface1.ScrollX)
    Exit While
  Wend
  ga(gi) = (ga((gi \ gi)) * Len(gs & gs))
  If gsp Is Nothing Then
    gsp.Group = Floor(Rnd())
    gsp.Group = RGB(Abs(gi) And 255, 0, 0)
    ga(gi) = RGB(7 And 255, 0, 0)
  ElseIf ((False And False) And gi < 9986) Then
  Else
  End If
  gi = RGB((ga((3933 Mod 15268)) \ Surface1.ScrollX) And 255, 0, 0)
  Select Case Limit
    Case 0, 1
      gsa((Limit Mod Len(gs))) = gsp
    Case 2 To 5
      gp = Make(Twice(Len(Mid(gs, 1 + Abs(6 Mod 4)))))
    Case Else
  End Select
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  If False Then
    While (gsp Is Nothing And Surface1.KeyTest(Key.Left))
      gb = False
      Exit While
    Wend
    gp = Make((Floor(46.5) + Twice(Limit)))
  ElseIf 5 < Surface1.ScrollX Then
  Else
  End If
  Select Case Surface1.ScrollX
    Case 0, 1
      gi = ((Limit \ Surface1.ScrollX) + Floor(Rnd()))
    Case 2 To 5
      For i3 = Len(gs & gs) To Floor(gd)
        ga(1) = Surface1.ScrollX
        If Not ga(gi) < Floor(gd) Then gi = gi + 1 Else gs = ""
        gs = Str(RGB(18867 And 255, 0, 0))
      Next
    Case Else
  End Select
  Select Case (RGB((&h8F + &h4F) And 255, 0, 0) Mod Floor(Sin(1)))
    Case 0, 1
      gd = Rnd()
    Case 2 To 5
      If ((gi < &h2F And gi < gi) And ga(20782) < Limit) Then gi = gi + 1 Else gs = ""
    Case Else
  End Select
  gsp.Group = Floor(Sin(-24))
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  ga((Floor(gd) Mod (3 \ (gi + 8)))) = Surface1.ScrollX
  Touch gsa(2)
  gp = Make(Abs(((gi Mod gi) Mod (gi Mod 23901))))
  Print gs & "t7"
End Sub
